// Variants to D-Bus values and back; everything a client sends is checked here,
// so that a wrong type becomes an automation error and never a wrong value.
#include "platform/dbus/DBusVariant.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/Dispatch.h"

#include <QDBusVariant>
#include <cmath>

namespace vorn::dbus {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QVariant tagged(const QString &tag, const QVariant &payload)
{
    QDBusArgument a;
    a.beginStructure();
    a << tag << QDBusVariant(payload);
    a.endStructure();
    return QVariant::fromValue(a);
}

// Elements of one dimension as a list; deeper dimensions nest.
QVariantList arrayList(const SafeArray &arr, int dim, QVector<int> &index, const ObjectExporter &ex)
{
    QVariantList out;
    for (int i = arr.lowerBound(dim); i <= arr.upperBound(dim); ++i) {
        index[dim] = i;
        if (dim + 1 < arr.dimensions())
            out.append(QVariant(arrayList(arr, dim + 1, index, ex)));
        else
            out.append(toDBus(arr.at(arr.offset(index.constData(), int(index.size()))), ex));
    }
    return out;
}

// Whole numbers wider than a Long stay exact as a Double up to 2^53; the range is
// checked on the integer, since converting first would round 2^53 + 1 into range.
constexpr qint64 kExactDouble = qint64(1) << 53;

Variant wideInteger(qint64 v)
{
    if (v >= INT32_MIN && v <= INT32_MAX)
        return Variant(int(v));
    if (v >= -kExactDouble && v <= kExactDouble)
        return Variant(double(v));
    throw AutomationError(6);
}

Variant wideUnsigned(quint64 v)
{
    if (v > quint64(kExactDouble))
        throw AutomationError(6);
    return wideInteger(qint64(v));
}

Variant listToArray(const QVector<Variant> &items) { return makeArray(items); }

Variant fromTagged(const QString &tag, const QVariant &payload, const ObjectResolver &resolve)
{
    if (tag == QLatin1String("Empty"))
        return Variant();
    if (tag == QLatin1String("Null"))
        return Variant::null();
    if (tag == QLatin1String("Nothing"))
        return Variant::nothing();
    if (tag == QLatin1String("Currency") && payload.userType() == QMetaType::QString) {
        Currency c;
        if (!parseCurrency(payload.toString(), &c))
            throw AutomationError(13);
        return Variant::currency(c);
    }
    if (tag == QLatin1String("Date") && payload.userType() == QMetaType::QString) {
        const QDateTime dt = QDateTime::fromString(payload.toString(), Qt::ISODate);
        if (!dt.isValid())
            throw AutomationError(13);
        return Variant::dateTime(dt);
    }
    if (tag == QLatin1String("Error") && payload.userType() == QMetaType::Int)
        return Variant::error(payload.toInt());
    if (tag == QLatin1String("Single") && payload.userType() == QMetaType::Double) {
        const double d = payload.toDouble();
        if (double(float(d)) != d && !std::isnan(d))
            throw AutomationError(6);
        return Variant::single(float(d));
    }
    (void)resolve;
    throw AutomationError(13);
}

} // namespace

QString currencyText(Currency c)
{
    const bool negative = c.value < 0;
    // the magnitude as unsigned, so that the smallest amount does not overflow
    const quint64 mag = negative ? quint64(0) - quint64(c.value) : quint64(c.value);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(mag / 10000) + u'.'
           + QStringLiteral("%1").arg(mag % 10000, 4, 10, QLatin1Char('0'));
}

bool parseCurrency(const QString &text, Currency *out)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t = t.mid(1);
    }
    const qsizetype dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() || frac.size() > 4)
        return false;
    for (const QString &part : {whole, frac})
        for (QChar ch : part)
            if (ch < u'0' || ch > u'9')
                return false;
    const QString digits = whole + frac.leftJustified(4, u'0');
    bool ok = false;
    const quint64 mag = digits.toULongLong(&ok);
    // at most 2^63 - 1 ten-thousandths, or 2^63 for a negative amount
    if (!ok || mag > quint64(INT64_MAX) + (negative ? 1 : 0))
        return false;
    out->value = negative ? qint64(quint64(0) - mag) : qint64(mag);
    return true;
}

QVariant toDBus(const Variant &in, const ObjectExporter &exportObject)
{
    const Variant &v = in.deref();
    switch (v.type()) {
    case VarType::Empty: return tagged(QStringLiteral("Empty"), QString());
    case VarType::Null: return tagged(QStringLiteral("Null"), QString());
    case VarType::Integer: return QVariant::fromValue(qint16(v.rawInt()));
    case VarType::Long: return QVariant::fromValue(qint32(v.rawInt()));
    case VarType::Single: return tagged(QStringLiteral("Single"), v.rawDouble());
    case VarType::Double: return QVariant(v.rawDouble());
    case VarType::Currency: return tagged(QStringLiteral("Currency"), currencyText(Currency{v.rawCurrency()}));
    case VarType::Date:
        return tagged(QStringLiteral("Date"), automationdate::toDateTime(v.rawDouble()).toString(kDateFormat));
    case VarType::String: return QVariant(v.rawString());
    case VarType::Object:
        if (!v.rawObject())
            return tagged(QStringLiteral("Nothing"), QString());
        return QVariant::fromValue(exportObject(v.rawObject()));
    case VarType::Error: return tagged(QStringLiteral("Error"), int(v.rawInt()));
    case VarType::Boolean: return QVariant(v.rawBool());
    case VarType::Byte: return QVariant::fromValue(uchar(v.rawInt()));
    case VarType::Array: {
        const SafeArray &arr = *v.rawArray();
        QVector<int> index(arr.dimensions());
        if (arr.dimensions() == 0)
            return QVariant(QVariantList());
        return QVariant(arrayList(arr, 0, index, exportObject));
    }
    default: throw AutomationError(458);
    }
}

Variant fromDBus(const QVariant &v, const ObjectResolver &resolve)
{
    const int t = v.userType();
    if (t == qMetaTypeId<QDBusVariant>())
        return fromDBus(qvariant_cast<QDBusVariant>(v).variant(), resolve);
    if (t == qMetaTypeId<QDBusObjectPath>()) {
        DispatchObject *o = resolve(qvariant_cast<QDBusObjectPath>(v).path());
        if (!o)
            throw AutomationError(424);
        return Variant(o);
    }
    switch (t) {
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::UChar: return Variant::byte(uint8_t(v.value<uchar>()));
    case QMetaType::Short: return Variant::integer(v.value<short>());
    case QMetaType::UShort: return Variant(int(v.value<ushort>()));
    case QMetaType::Int: return Variant(v.toInt());
    case QMetaType::UInt: return wideUnsigned(v.toUInt());
    case QMetaType::LongLong: return wideInteger(v.toLongLong());
    case QMetaType::ULongLong: return wideUnsigned(v.toULongLong());
    case QMetaType::Double: return Variant(v.toDouble());
    case QMetaType::QString: return Variant(v.toString());
    case QMetaType::QByteArray: {
        QVector<Variant> items;
        for (char c : v.toByteArray())
            items.append(Variant::byte(uint8_t(c)));
        return listToArray(items);
    }
    case QMetaType::QStringList: {
        QVector<Variant> items;
        for (const QString &s : v.toStringList())
            items.append(Variant(s));
        return listToArray(items);
    }
    case QMetaType::QVariantList: {
        QVector<Variant> items;
        for (const QVariant &e : v.toList())
            items.append(fromDBus(e, resolve));
        return listToArray(items);
    }
    default: break;
    }
    if (t != qMetaTypeId<QDBusArgument>())
        throw AutomationError(13);
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
    switch (arg.currentType()) {
    case QDBusArgument::ArrayType: {
        QVector<Variant> items;
        arg.beginArray();
        while (!arg.atEnd())
            items.append(fromDBus(arg.asVariant(), resolve));
        arg.endArray();
        return listToArray(items);
    }
    case QDBusArgument::StructureType: {
        if (arg.currentSignature() != QLatin1String("(sv)"))
            throw AutomationError(13);
        QString tag;
        QDBusVariant payload;
        arg.beginStructure();
        arg >> tag >> payload;
        arg.endStructure();
        return fromTagged(tag, payload.variant(), resolve);
    }
    default: throw AutomationError(13);
    }
}

} // namespace vorn::dbus
