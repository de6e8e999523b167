// The object browser's item tree of a type library: library, "Objects" with classes
// and dispatch interfaces, "Enums" with enumerations and constants, members with
// their signatures; the description pane's text and the texts dragged into editors.
#pragma once
#include <QString>
#include <QUuid>
#include <QVector>
#include <memory>
#include <vector>

namespace vorn {
class TypeLibrary;
}

enum TTLItemKind : int {
    tkLibrary = 0, tkEnums = 1, tkEnum = 2, tkConst = 3, tkObjects = 4, tkClass = 5, tkDispatch = 6, tkMember = 7
};

struct TTLPropFuncParam {
    QString Name;              // "rhs" when the type information has none
    int Flags = 0;             // 1 optional, 2 has a default
    int TypeCode = 12;         // variant type code
    QString TypeName;
    QString DefaultValue;      // as shown ("????" for a default that is not carried)
    bool Optional() const { return Flags & 1; }
    bool HasDefault() const { return Flags & 2; }
};

struct TTLPropFuncData {
    int MemberId = 0;
    int InvokeKind = 0;        // 1 function, 2 get, 4 put, 8 put by reference (combined when merged)
    int ResultType = 0;        // variant type code; 0 / 24 / 25: nothing (void, HRESULT)
    QString ResultTypeName;
    QVector<TTLPropFuncParam> Params;
};

struct TTLItemData {
    int Kind = tkLibrary;
    QString Name, Doc, HelpFile;
    QUuid Guid;
    int Value = 0;             // a constant's value
    bool Creatable = false;    // a class CreateObject can make
    QString ProgId;
    TTLPropFuncData Func;      // a member's signature
    TTLItemData *Parent = nullptr;
    std::vector<std::unique_ptr<TTLItemData>> Children;
    TTLItemData *add(std::unique_ptr<TTLItemData> child);
};

// The process-wide display options of every browser.
struct TBrowserOptions {
    bool VbStile = true;       // "VB stile", else "Full Info"
    bool SortByName = true;    // "Sort By Name", else "Sort By Func ID"
};
TBrowserOptions &BrowserOptions();

std::unique_ptr<TTLItemData> BuildTypeLibTree(const vorn::TypeLibrary &lib, const TBrowserOptions &options,
                                              const QUuid &defaultObject = QUuid());

// A node's text: the name, and "  {documentation}" when there is documentation.
QString ItemNodeText(const TTLItemData &item);
// The tree as indented lines (two blanks per level), for printouts and checks.
QString ItemTreeText(const TTLItemData &root);
// The description pane as rich text (HTML).
QString ItemDescription(const TTLItemData &item, const TBrowserOptions &options, const QUuid &defaultObject,
                        const QString &defaultObjectName);
// The text a drop of this item puts into a script editor (engine code 1 = VBScript),
// "" for items that cannot be dragged or insert nothing there.
bool ItemCanDrag(const TTLItemData &item, const QUuid &defaultObject);
QString ItemDragText(const TTLItemData &item, int idScrEng, const QUuid &defaultObject, const QString &defaultObjectName);
QString VariantTypeName(int code);
