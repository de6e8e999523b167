// Client values as the server takes them: whole numbers kept exact or refused,
// strings and arrays as they are, unknown object paths and foreign types refused;
// currency amounts as exact decimal text both ways.
#include "platform/automation/AutomationError.h"
#include "platform/dbus/DBusVariant.h"

#include <QDBusVariant>
#include <QTest>

using namespace vorn;
using namespace vorn::dbus;

class TstDBusVariant : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void incoming_data();
    void incoming();
    void currency_data();
    void currency();
    void outgoingArrays();
};

void TstDBusVariant::incoming_data()
{
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<QString>("expected");   // "TypeName:value", or "!number" for an error
    QTest::newRow("bool") << QVariant(true) << "Boolean:True";
    QTest::newRow("byte") << QVariant::fromValue(uchar(200)) << "Byte:200";
    QTest::newRow("int16") << QVariant::fromValue(short(-5)) << "Integer:-5";
    QTest::newRow("uint16") << QVariant::fromValue(ushort(65535)) << "Long:65535";
    QTest::newRow("int32") << QVariant(int(-2147483647 - 1)) << "Long:-2147483648";
    QTest::newRow("uint32 wide") << QVariant(uint(4000000000u)) << "Double:4000000000";
    QTest::newRow("int64 small") << QVariant(qlonglong(12)) << "Long:12";
    QTest::newRow("int64 2^53") << QVariant(qlonglong(9007199254740992LL)) << "Double:9007199254740992";
    QTest::newRow("int64 beyond 2^53") << QVariant(qlonglong(9007199254740993LL)) << "!6";
    QTest::newRow("int64 -2^53 - 1") << QVariant(qlonglong(-9007199254740993LL)) << "!6";
    QTest::newRow("uint64 2^53 + 1") << QVariant(qulonglong(9007199254740993ULL)) << "!6";
    QTest::newRow("uint64 huge") << QVariant(qulonglong(18446744073709551615ULL)) << "!6";
    QTest::newRow("string") << QVariant(QString("'; drop table x; --")) << "String:'; drop table x; --";
    QTest::newRow("variant in variant") << QVariant::fromValue(QDBusVariant(QVariant(QString("в")))) << "String:в";
    QTest::newRow("list") << QVariant(QVariantList{1, QString("a")}) << "Variant():2";
    QTest::newRow("string list") << QVariant(QStringList{"a", "b", "c"}) << "Variant():3";
    QTest::newRow("bytes") << QVariant(QByteArray("xy")) << "Variant():2";
    QTest::newRow("unknown path") << QVariant::fromValue(QDBusObjectPath("/org/vorn/VornGen/objects/7")) << "!424";
    QTest::newRow("signature") << QVariant::fromValue(QDBusSignature("s")) << "!13";
    QTest::newRow("nested list with overflow") << QVariant(QVariantList{QVariant(QVariantList{qulonglong(1ULL << 63)})}) << "!6";
}

void TstDBusVariant::incoming()
{
    QFETCH(QVariant, in);
    QFETCH(QString, expected);
    const ObjectResolver none = [](const QString &) -> DispatchObject * { return nullptr; };
    QString got;
    try {
        const Variant v = fromDBus(in, none);
        const QString value = v.isArray() ? QString::number(v.rawArray()->count())
                              : v.type() == VarType::Double ? QString::number(v.rawDouble(), 'f', 0)
                              : v.type() == VarType::Boolean ? QString(v.rawBool() ? "True" : "False")
                                                              : v.toString();
        got = v.typeName() + u':' + value;
    } catch (const AutomationError &e) {
        got = u'!' + QString::number(e.number());
    }
    QCOMPARE(got, expected);
}

void TstDBusVariant::currency_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");       // ten-thousandths
    QTest::addColumn<QString>("back");       // currencyText of the value
    QTest::newRow("plain") << "12.34" << true << qint64(123400) << "12.3400";
    QTest::newRow("negative") << "-0.0001" << true << qint64(-1) << "-0.0001";
    QTest::newRow("whole") << "+7" << true << qint64(70000) << "7.0000";
    QTest::newRow("largest") << "922337203685477.5807" << true << qint64(INT64_MAX) << "922337203685477.5807";
    QTest::newRow("smallest") << "-922337203685477.5808" << true << qint64(INT64_MIN) << "-922337203685477.5808";
    QTest::newRow("too large") << "922337203685477.5808" << false << qint64(0) << "";
    QTest::newRow("five places") << "1.23456" << false << qint64(0) << "";
    QTest::newRow("exponent") << "1e3" << false << qint64(0) << "";
    QTest::newRow("comma") << "1,5" << false << qint64(0) << "";
    QTest::newRow("empty") << "" << false << qint64(0) << "";
}

void TstDBusVariant::currency()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    QFETCH(QString, back);
    Currency c;
    QCOMPARE(parseCurrency(text, &c), ok);
    if (!ok)
        return;
    QCOMPARE(c.value, value);
    QCOMPARE(currencyText(c), back);
}

// Arrays go out as nested lists, first dimension outermost, whatever the lower bounds.
void TstDBusVariant::outgoingArrays()
{
    auto *arr = new SafeArray({{1, 2}, {0, 3}});
    for (int i = 1; i <= 2; ++i)
        for (int j = 0; j < 3; ++j) {
            const int ix[2] = {i, j};
            arr->at(arr->offset(ix, 2)) = Variant(i * 10 + j);
        }
    const QVariant out = toDBus(Variant::array(arr), [](DispatchObject *) { return QDBusObjectPath("/"); });
    QCOMPARE(out.userType(), int(QMetaType::QVariantList));
    QStringList rows;
    for (const QVariant &row : out.toList()) {
        QStringList cells;
        for (const QVariant &cell : row.toList())
            cells << cell.toString();
        rows << cells.join(',');
    }
    QCOMPARE(rows, QStringList({"10,11,12", "20,21,22"}));
}

QTEST_GUILESS_MAIN(TstDBusVariant)
#include "tst_dbusvariant.moc"
