// Type-library references: the process-wide list, reference lines, the walk of
// registered libraries and the level changes of the references dialog.
#include "scripting/VornTypeLibs.h"
#include "database/dmdVorn.h"
#include "platform/automation/TypeLibRegistration.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/SystemInfo.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/script/ScriptEngine.h"
#include "scripting/VornGenLib.h"

#include <QRegularExpression>
#include <memory>

using namespace vorn;

namespace {

std::unique_ptr<TReferTypeLibList> g_references;   // the process-wide list

QStringList textLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // a final line break ends the last line, it does not start one
    return lines;
}

TReferTypeLibItem builtIn(const QString &name, const QUuid &id)
{
    TReferTypeLibItem e;
    e.Name = name;
    e.Guid = id;
    e.Level = e.NewLevel = rlInternal;
    return e;
}

TReferTypeLibItem referenced(const QString &name, const QUuid &id, int major, int minor, int level)
{
    TReferTypeLibItem e;
    e.Name = name;
    e.Guid = id;
    e.Major = major;
    e.Minor = minor;
    e.Level = e.NewLevel = level;
    return e;
}

// The header's reference lines that name registered libraries, as level 2 entries.
void addHeaderReferences(TReferTypeLibList &list, const QString &scriptText, const QString &prefix)
{
    if (QString(scriptText).remove(u' ').isEmpty())
        return;
    for (const QString &line : textLines(scriptText)) {
        QUuid id;
        int major = 0, minor = 0;
        if (!line.startsWith(prefix) || !ReadReferenceLine(line, prefix, &id, &major, &minor))
            break;
        if (std::optional<QString> name = TypeLibRegistry::description(id, major, minor))
            list.append(referenced(*name, id, major, minor, rlScript));
    }
}

TReferTypeLibList builtIns()
{
    return {builtIn(QStringLiteral("Внутренние объекты"), VornGenLibraryId()),
            builtIn(QStringLiteral("Active Scripting Run Time"), TypeLibraryRegistry::scriptingRuntimeId())};
}

bool sameVersion(const TReferTypeLibItem &a, const TReferTypeLibItem &b)
{
    return a.Guid == b.Guid && a.Major == b.Major && a.Minor == b.Minor;
}

QString versionText(int major, int minor) { return QStringLiteral("%1.%2").arg(major).arg(minor); }

} // namespace

QString ReferLevelCaption(int level)
{
    switch (level) {
    case rlComputer: return QStringLiteral("Computer");
    case rlScript: return QStringLiteral("Script");
    case rlInternal: return QStringLiteral("Internal");
    default: return QStringLiteral("Not Use");
    }
}

QString GuidToText(const QUuid &id) { return id.toString(QUuid::WithBraces).toUpper(); }

QUuid TextToGuid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    if (!form.match(text).hasMatch())
        throw ETypeLibReference(QStringLiteral("Недопустимая строка с указанием класса: ") + text);
    return QUuid(text);
}

void ReadVersion(const QString &text, int *major, int *minor)
{
    const QStringList parts = text.split(u'.');
    auto number = [](const QString &s) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok, 10);
        return ok ? v : 0;
    };
    *major = number(parts.value(0));
    *minor = parts.size() > 1 ? number(parts.value(1)) : 0;
}

QString ReferenceLine(const QString &prefix, const QUuid &id, int major, int minor)
{
    return prefix + QStringLiteral(" reference guid=") + GuidToText(id) + QStringLiteral(" version=") + versionText(major, minor);
}

bool ReadReferenceLine(const QString &line, const QString &prefix, QUuid *id, int *major, int *minor)
{
    if (!line.startsWith(prefix))
        return false;
    const QString rest = line.mid(prefix.size());
    const QString lower = rest.toLower();
    qsizetype p = lower.indexOf(QLatin1String("reference"));
    if (p < 0 || (p = lower.indexOf(QLatin1String("guid"), p + 9)) < 0)
        return false;
    const qsizetype eq = lower.indexOf(u'=', p + 4);
    if (eq < 0)
        return false;
    const qsizetype ver = lower.indexOf(QLatin1String("version"), eq + 1);
    if (ver < 0 || lower.indexOf(u'=', ver + 7) < 0)
        return false;
    *id = TextToGuid(rest.mid(eq + 1, ver - eq - 1).remove(u' '));
    ReadVersion(rest.mid(rest.lastIndexOf(u'=') + 1), major, minor);
    return true;
}

TReferTypeLibList *ReferenceList() { return g_references.get(); }

void DropReferences() { g_references.reset(); }

void BuildReferences(const QString &scriptText, const QString &prefix)
{
    SettingsStore store(sysinfo::executableBaseName());
    BuildReferencesWith(store, scriptText, prefix);
}

void BuildReferencesWith(SettingsStore &store, const QString &scriptText, const QString &prefix)
{
    if (g_references)
        return;
    // a conversion error leaves no half-built list behind
    auto list = std::make_unique<TReferTypeLibList>(builtIns());
    for (const QString &name : store.valueNames(kScriptTypeLibsKey)) {
        const QUuid id = TextToGuid(name);
        int major = 0, minor = 0;
        ReadVersion(store.readString(kScriptTypeLibsKey, name), &major, &minor);
        if (std::optional<QString> description = TypeLibRegistry::description(id, major, minor))
            list->append(referenced(*description, id, major, minor, rlComputer));
    }
    addHeaderReferences(*list, scriptText, prefix);
    g_references = std::move(list);
}

int ListRegisteredTypeLibs(TReferTypeLibList &target, const QString &scriptText, const QString &prefix)
{
    SettingsStore store(sysinfo::executableBaseName());
    return ListRegisteredTypeLibsWith(store, target, scriptText, prefix);
}

int ListRegisteredTypeLibsWith(SettingsStore &store, TReferTypeLibList &target, const QString &scriptText, const QString &prefix)
{
    DropReferences();
    BuildReferencesWith(store, scriptText, prefix);
    QString error;
    const QVector<TypeLibRegistration> registered = TypeLibRegistry::all(&error);
    if (!error.isEmpty())
        return error.toInt();
    target.clear();
    for (const TypeLibRegistration &r : registered) {
        if ((r.flags & (LibFlagRestricted | LibFlagControl | LibFlagHidden)) || !r.hasLcid || r.win32.isEmpty())
            continue;
        TReferTypeLibItem e = referenced(r.description, r.id, r.major, r.minor, rlNotUse);
        e.Flags = r.flags;
        e.Lcid = r.lcid;
        e.Path = r.win32;
        for (const TReferTypeLibItem &known : *g_references)
            if (sameVersion(known, e)) {
                e.Level = e.NewLevel = known.Level;
                break;
            }
        target.append(e);
    }
    return 0;
}

TReferTypeLibList RunReferences(const QString &scriptText, const QString &prefix)
{
    TReferTypeLibList list = builtIns();
    addHeaderReferences(list, scriptText, prefix);
    return list;
}

void AddReferencedTypeLibs(script::ScriptEngine &engine, const QString &scriptText, const QString &prefix)
{
    for (const TReferTypeLibItem &e : RunReferences(scriptText, prefix)) {
        TypeLibRegistry::load(e.Guid, e.Major, e.Minor);
        if (!engine.addTypeLib(e.Guid, e.Major, e.Minor, 0))
            throw ETypeLibReference(QStringLiteral("Библиотека не зарегистрирована: ") + GuidToText(e.Guid));
    }
}

QString AddReferenceLine(const QString &scriptText, const QString &line) { return line + QStringLiteral("\r\n") + scriptText; }

QString RemoveReferenceLines(const QString &scriptText, const QString &prefix, const QUuid &id, int major, int minor)
{
    QStringList lines = textLines(scriptText);
    for (int i = 0; i < lines.size();) {
        QUuid lineId;
        int lineMajor = 0, lineMinor = 0;
        if (!lines[i].startsWith(prefix) || !ReadReferenceLine(lines[i], prefix, &lineId, &lineMajor, &lineMinor))
            break;
        if (lineId == id && lineMajor == major && lineMinor == minor)
            lines.removeAt(i);
        else
            ++i;
    }
    QString out;
    for (const QString &l : std::as_const(lines))
        out += l + QStringLiteral("\r\n");
    return out;
}

void ApplyReferenceLevels(const TReferTypeLibList &entries, SettingsStore &store, const QString &prefix,
                          const std::function<QString()> &readText, const std::function<void(const QString &)> &writeText)
{
    // the process-wide entry of a library follows its new level (one entry each)
    auto setProcessLevel = [](const TReferTypeLibItem &e, int level) {
        if (!g_references)
            return;
        g_references->removeIf([&](const TReferTypeLibItem &k) { return sameVersion(k, e) && k.Level != rlInternal; });
        if (level != rlNotUse) {
            TReferTypeLibItem n = e;
            n.Level = n.NewLevel = level;
            g_references->append(n);
        }
    };
    for (const TReferTypeLibItem &e : entries) {
        const int from = e.Level, to = e.NewLevel;
        const QString name = GuidToText(e.Guid);
        auto removeLines = [&] { writeText(RemoveReferenceLines(readText(), prefix, e.Guid, e.Major, e.Minor)); };
        if (to == rlComputer && (from == rlNotUse || from == rlScript)) {
            if (from == rlScript)
                removeLines();
            store.writeString(kScriptTypeLibsKey, name, versionText(e.Major, e.Minor));
            setProcessLevel(e, rlComputer);
        } else if (to == rlScript && (from == rlNotUse || from == rlComputer)) {
            if (from == rlComputer)
                store.deleteValue(kScriptTypeLibsKey, name);
            writeText(AddReferenceLine(readText(), ReferenceLine(prefix, e.Guid, e.Major, e.Minor)));
            setProcessLevel(e, rlScript);
        } else if (to == rlNotUse && from == rlComputer) {
            store.deleteValue(kScriptTypeLibsKey, name);
            setProcessLevel(e, rlNotUse);
        } else if (to == rlNotUse && from == rlScript) {
            removeLines();
            setProcessLevel(e, rlNotUse);
        }
    }
}

static QString commentWhere(const QString &field, const QVariant &value)
{
    TdmVorn *dm = dmVorn();
    if (!dm || !dm->qScrEng)
        return QString();
    Query *q = dm->qScrEng;
    if (!q->isActive()) {
        Database *db = Database::defaultDatabase();
        if (!db || !db->isOpen())
            return QString();
        q->open();
    }
    return q->locate(field, value) ? q->fieldValue(QStringLiteral("Comment")).toString() : QString();
}

QString ScriptCommentPrefix(const QString &engineName) { return commentWhere(QStringLiteral("Item"), engineName); }

QString ScriptCommentPrefixById(int idScrEng) { return commentWhere(QStringLiteral("Ival"), idScrEng); }
