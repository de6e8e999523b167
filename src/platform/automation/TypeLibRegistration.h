// The registration of type libraries on this computer (the classes-root "TypeLib"
// tree): one file per library version in a per-user directory and in the system
// directories, giving description, flags, locale, the 32- and 64-bit library files
// and the help directory. Loading by identifier and version goes through it.
#pragma once
#include "platform/automation/TypeLibrary.h"

#include <QUuid>
#include <memory>
#include <optional>

namespace vorn {

// Type-library flags as registered.
enum TypeLibFlag { LibFlagRestricted = 1, LibFlagControl = 2, LibFlagHidden = 4, LibFlagHasDiskImage = 8 };

struct TypeLibRegistration {
    QUuid id;                  // library identifier
    int major = 0, minor = 0;  // version
    QString description;       // the version key's default value
    int flags = 0;             // TypeLibFlag bits
    bool hasLcid = false;      // a locale entry exists
    int lcid = 0;              // its locale number
    QString win32;             // the library file registered for 32-bit use ("" when none)
    QString win64;             // ... for 64-bit use
    QString helpDir;           // help directory
    QString file;              // the registration file this came from
};

class TypeLibRegistry
{
public:
    // $XDG_DATA_HOME/vorn/TypeLib (per user), then <each XDG data dir>/vorn/TypeLib.
    static QString userDirectory();
    static QStringList directories();
    // The registration file of one library version in a directory.
    static QString fileName(const QString &dir, const QUuid &id, int major, int minor);

    // Every registration, per-user ones first; a registration of the same identifier
    // and version in a later directory is not repeated. *error: "" or why the
    // registry could not be read at all (no directory exists).
    static QVector<TypeLibRegistration> all(QString *error = nullptr);
    static std::optional<TypeLibRegistration> find(const QUuid &id, int major, int minor);
    // The description of a registered version; nullopt when it is not registered.
    static std::optional<QString> description(const QUuid &id, int major, int minor);

    // Registers a description file in the per-user directory (its own identifier,
    // version and name; the file as the 32-bit library, locale 0).
    static bool registerLibrary(const TypeLibrary &lib, const QString &path, const QString &helpDir, QString *error = nullptr);
    static bool unregisterLibrary(const QUuid &id, int major, int minor);

    // LoadRegTypeLib: the registered version's library file, read and added to the
    // process's libraries; null when it is not registered or cannot be read.
    static std::shared_ptr<const TypeLibrary> load(const QUuid &id, int major, int minor);
};

} // namespace vorn
