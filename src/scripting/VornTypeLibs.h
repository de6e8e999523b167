// Type-library references of scripts: the process-wide reference list (built-in
// libraries, those the user keeps for this computer in "ScriptTypeLibs", those a
// script names in reference lines at its top), the walk of registered libraries,
// the reference lines themselves, and the changes the references dialog applies.
#pragma once
#include <QString>
#include <QUuid>
#include <QVector>
#include <functional>
#include <stdexcept>

namespace vorn {
class SettingsStore;
namespace script {
class ScriptEngine;
}
}

// Levels: where a reference comes from.
enum TReferLevel : int { rlNotUse = 0, rlComputer = 1, rlScript = 2, rlInternal = 3 };

struct TReferTypeLibItem {
    QString Name;          // the library's description, or a built-in caption
    QUuid Guid;            // library identifier
    int Major = 1;         // version
    int Minor = 0;
    int Flags = 0;         // registered flags
    int Lcid = 0;          // locale of the registration (0 when not from the walk)
    QString Path;          // the 32-bit library file (empty when not from the walk)
    int Level = rlNotUse;  // where the reference comes from
    int NewLevel = rlNotUse;   // as chosen in the references dialog
};
using TReferTypeLibList = QVector<TReferTypeLibItem>;

// An identifier text that is not one, in a setting or a reference line.
class ETypeLibReference : public std::runtime_error
{
public:
    explicit ETypeLibReference(const QString &m) : std::runtime_error(m.toStdString()) {}
};

// The settings subkey and the level captions of the dialog.
inline const QString kScriptTypeLibsKey = QStringLiteral("ScriptTypeLibs");
QString ReferLevelCaption(int level);

// The process-wide list; nullptr while it does not exist.
TReferTypeLibList *ReferenceList();
// Fills the list when it does not exist (settings from the program's own store).
void BuildReferences(const QString &scriptText, const QString &prefix);
void BuildReferencesWith(vorn::SettingsStore &store, const QString &scriptText, const QString &prefix);
void DropReferences();
// Every registered library usable here into target (level 0, or the level the
// rebuilt process-wide list gives it); 0, or the error code of the registry.
int ListRegisteredTypeLibs(TReferTypeLibList &target, const QString &scriptText, const QString &prefix);
int ListRegisteredTypeLibsWith(vorn::SettingsStore &store, TReferTypeLibList &target, const QString &scriptText,
                               const QString &prefix);

// The libraries one run gives its engine: the built-in ones and those its own
// reference lines name, in that order.
TReferTypeLibList RunReferences(const QString &scriptText, const QString &prefix);
// Loads and adds them to the engine; a library that cannot be added raises.
void AddReferencedTypeLibs(vorn::script::ScriptEngine &engine, const QString &scriptText, const QString &prefix);

// prefix + " reference guid={...} version=1.0"
QString ReferenceLine(const QString &prefix, const QUuid &id, int major, int minor);
// Reads a reference line loosely; false when it is not one. Raises for an
// identifier text that is not an identifier.
bool ReadReferenceLine(const QString &line, const QString &prefix, QUuid *id, int *major, int *minor);
void ReadVersion(const QString &text, int *major, int *minor);
// Identifier text in registry format ("{...}"); raises ETypeLibReference otherwise.
QUuid TextToGuid(const QString &text);
QString GuidToText(const QUuid &id);

// Script text with a reference line put on top, or with the header's reference
// lines for one library version taken out.
QString AddReferenceLine(const QString &scriptText, const QString &line);
QString RemoveReferenceLines(const QString &scriptText, const QString &prefix, const QUuid &id, int major, int minor);

// The dialog's OK: every entry goes from its level to its new level. The script
// text is read and written through the two functions (the caller handles edit mode).
void ApplyReferenceLevels(const TReferTypeLibList &entries, vorn::SettingsStore &store, const QString &prefix,
                          const std::function<QString()> &readText, const std::function<void(const QString &)> &writeText);

// The line-comment prefix of an engine (Lookups "VornScript_IdScrEng" row's Comment)
// by its name (Item) or code (Ival), read through the data module's qScrEng; ""
// when there is no such row or no connection.
QString ScriptCommentPrefix(const QString &engineName);
QString ScriptCommentPrefixById(int idScrEng);
