// Type-library registration files. One INI file per library version:
//   [TypeLib]  Id, Version, Description, FLAGS (hexadecimal), HELPDIR
//   [<LCID in hexadecimal>]  win32 = library file, win64 = library file
// Anything unreadable in a file skips that file or that entry only.
#include "platform/automation/TypeLibRegistration.h"
#include "platform/core/IniFile.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QStandardPaths>

namespace vorn {

namespace {

const QString kSection = QStringLiteral("TypeLib");

QString idText(const QUuid &id) { return id.toString(QUuid::WithBraces).toUpper(); }

bool hexNumber(const QString &s, int *out)
{
    bool ok = false;
    const uint v = s.trimmed().toUInt(&ok, 16);
    if (ok && out)
        *out = int(v);
    return ok && !s.trimmed().isEmpty();
}

std::optional<TypeLibRegistration> readFile(const QString &path)
{
    IniFile ini;
    if (!ini.load(path) || !ini.hasSection(kSection))
        return std::nullopt;
    TypeLibRegistration r;
    r.file = path;
    r.id = QUuid(ini.value(kSection, QStringLiteral("Id")));
    if (r.id.isNull())
        return std::nullopt;
    const QStringList ver = ini.value(kSection, QStringLiteral("Version")).split(u'.');
    bool okMajor = false, okMinor = false;
    r.major = ver.value(0).toInt(&okMajor);
    r.minor = ver.value(1).toInt(&okMinor);
    if (!okMajor || !okMinor || !ini.hasKey(kSection, QStringLiteral("Description")))
        return std::nullopt;
    r.description = ini.value(kSection, QStringLiteral("Description"));
    r.helpDir = ini.value(kSection, QStringLiteral("HELPDIR"));
    for (const QString &key : ini.keys(kSection))
        if (key.toUpper() == QLatin1String("FLAGS") && !hexNumber(ini.value(kSection, key), &r.flags))
            r.flags = 0;
    // of several locale entries the last one wins
    for (const QString &section : ini.sections()) {
        int lcid = 0;
        if (section == kSection || !hexNumber(section, &lcid))
            continue;
        r.hasLcid = true;
        r.lcid = lcid;
        r.win32 = ini.value(section, QStringLiteral("win32"));
        r.win64 = ini.value(section, QStringLiteral("win64"));
    }
    return r;
}

} // namespace

QString TypeLibRegistry::userDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vorn/TypeLib");
}

QStringList TypeLibRegistry::directories()
{
    QStringList dirs{userDirectory()};
    for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString t = d + QStringLiteral("/vorn/TypeLib");
        if (!dirs.contains(t))
            dirs.append(t);
    }
    return dirs;
}

QString TypeLibRegistry::fileName(const QString &dir, const QUuid &id, int major, int minor)
{
    return QStringLiteral("%1/%2_%3.%4.typelib").arg(dir, idText(id)).arg(major).arg(minor);
}

QVector<TypeLibRegistration> TypeLibRegistry::all(QString *error)
{
    QVector<TypeLibRegistration> out;
    bool anyDir = false;
    for (const QString &dir : directories()) {
        const QDir d(dir);
        if (!d.exists())
            continue;
        anyDir = true;
        for (const QFileInfo &fi : d.entryInfoList({QStringLiteral("*.typelib")}, QDir::Files, QDir::Name)) {
            std::optional<TypeLibRegistration> r = readFile(fi.absoluteFilePath());
            if (!r)
                continue;
            const bool seen = std::any_of(out.cbegin(), out.cend(), [&](const TypeLibRegistration &o) {
                return o.id == r->id && o.major == r->major && o.minor == r->minor;
            });
            if (!seen)
                out.append(*r);
        }
    }
    if (error)
        *error = anyDir ? QString() : QStringLiteral("2");   // as the registry's "file not found"
    return out;
}

std::optional<TypeLibRegistration> TypeLibRegistry::find(const QUuid &id, int major, int minor)
{
    for (const QString &dir : directories())
        if (std::optional<TypeLibRegistration> r = readFile(fileName(dir, id, major, minor)))
            if (r->id == id && r->major == major && r->minor == minor)
                return r;
    return std::nullopt;
}

std::optional<QString> TypeLibRegistry::description(const QUuid &id, int major, int minor)
{
    if (std::optional<TypeLibRegistration> r = find(id, major, minor))
        return r->description;
    return std::nullopt;
}

bool TypeLibRegistry::registerLibrary(const TypeLibrary &lib, const QString &path, const QString &helpDir, QString *error)
{
    const QString dir = userDirectory();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = dir;
        return false;
    }
    IniFile ini;
    ini.setFileName(fileName(dir, lib.id, lib.major, lib.minor));
    ini.setValue(kSection, QStringLiteral("Id"), idText(lib.id));
    ini.setValue(kSection, QStringLiteral("Version"), QStringLiteral("%1.%2").arg(lib.major).arg(lib.minor));
    ini.setValue(kSection, QStringLiteral("Description"), lib.doc.isEmpty() ? lib.name : lib.doc);
    ini.setValue(kSection, QStringLiteral("FLAGS"), QStringLiteral("0"));
    ini.setValue(kSection, QStringLiteral("HELPDIR"), helpDir);
    ini.setValue(QStringLiteral("0"), QStringLiteral("win32"), QFileInfo(path).absoluteFilePath());
    const bool ok = ini.save();
    if (!ok && error)
        *error = ini.fileName();
    return ok;
}

bool TypeLibRegistry::unregisterLibrary(const QUuid &id, int major, int minor)
{
    const QString f = fileName(userDirectory(), id, major, minor);
    return !QFileInfo::exists(f) || QFile::remove(f);
}

std::shared_ptr<const TypeLibrary> TypeLibRegistry::load(const QUuid &id, int major, int minor)
{
    std::optional<TypeLibRegistration> r = find(id, major, minor);
    if (!r)
        return nullptr;
    TypeLibraryRegistry &loaded = TypeLibraryRegistry::instance();
    if (auto lib = loaded.find(id, major, minor); lib && lib->minor == minor)
        return lib;   // already in the process (built in, or read before)
    const QString path = !r->win32.isEmpty() ? r->win32 : r->win64;
    std::shared_ptr<TypeLibrary> lib = path.isEmpty() ? nullptr : TypeLibrary::load(path);
    if (!lib || lib->id != id)
        return nullptr;
    loaded.add(lib);
    return lib;
}

} // namespace vorn
