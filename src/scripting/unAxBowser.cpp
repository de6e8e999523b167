// Building the browser's item tree from a type library and the texts shown for it.
#include "scripting/unAxBowser.h"
#include "platform/automation/TypeLibrary.h"

#include <QMap>
#include <algorithm>

using namespace vorn;

namespace {

bool isVoid(int code) { return code == 0 || code == 24 || code == 25; }

QString defaultText(const Variant &v)
{
    switch (v.type()) {
    case VarType::Integer: case VarType::Long: case VarType::Byte: return QString::number(v.rawInt());
    case VarType::Single: case VarType::Double: return QString::number(v.rawDouble(), 'g', 15);
    case VarType::Currency: return QString::number(v.rawCurrency() / 10000.0, 'f', 4);
    case VarType::Date: return automationdate::toDateTime(v.rawDouble()).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case VarType::String: return v.rawString();
    case VarType::Boolean: return v.rawBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return QStringLiteral("????");
    }
}

TTLPropFuncParam paramOf(const ParamInfo &p)
{
    TTLPropFuncParam r;
    r.Name = p.name.isEmpty() ? QStringLiteral("rhs") : p.name;
    r.TypeCode = int(p.type);
    r.TypeName = VariantTypeName(r.TypeCode);
    if (p.optional)
        r.Flags |= 1;
    if (p.optional && !p.defaultValue.isEmpty()) {
        r.Flags |= 2;
        r.DefaultValue = defaultText(p.defaultValue);
    }
    return r;
}

// One member item for the given accessor kinds of a declaration.
std::unique_ptr<TTLItemData> memberItem(const MemberInfo &m, int kinds)
{
    auto item = std::make_unique<TTLItemData>();
    item->Kind = tkMember;
    item->Name = m.name;
    item->Doc = m.doc;
    item->Func.MemberId = m.dispId;
    item->Func.InvokeKind = kinds;
    for (const ParamInfo &p : m.params)
        item->Func.Params.append(paramOf(p));
    const bool reads = kinds & (InvokeMethod | InvokeGet);
    if (reads) {
        item->Func.ResultType = int(m.resultType);
    } else {
        // a writing accessor takes the new value as its last, unnamed parameter
        item->Func.Params.append(paramOf(ParamInfo(QString(), m.resultType)));
        item->Func.ResultType = 0;
    }
    item->Func.ResultTypeName = VariantTypeName(item->Func.ResultType);
    return item;
}

void addMembers(TTLItemData &parent, const TypeInfo &ti, const TBrowserOptions &o)
{
    std::vector<std::unique_ptr<TTLItemData>> members;
    for (const MemberInfo &m : ti.members) {
        if (m.dispId < 0 || m.hidden)
            continue;
        if (o.VbStile) {
            members.push_back(memberItem(m, m.kinds));
        } else {
            for (int k : {int(InvokeMethod), int(InvokeGet), int(InvokePut), int(InvokePutRef)})
                if (m.kinds & k)
                    members.push_back(memberItem(m, k));
        }
    }
    std::stable_sort(members.begin(), members.end(), [](const auto &a, const auto &b) {
        return a->Func.MemberId != b->Func.MemberId ? a->Func.MemberId < b->Func.MemberId : a->Func.InvokeKind < b->Func.InvokeKind;
    });
    if (o.SortByName)
        std::stable_sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return a->Name < b->Name; });
    for (auto &m : members)
        parent.add(std::move(m));
}

std::unique_ptr<TTLItemData> dispatchItem(const TypeInfo &ti, const TBrowserOptions &o)
{
    auto item = std::make_unique<TTLItemData>();
    item->Kind = tkDispatch;
    item->Name = ti.name;
    item->Doc = ti.doc;
    item->Guid = ti.iid;
    addMembers(*item, ti, o);
    return item;
}

void sortGroup(TTLItemData &group, const QUuid &defaultObject)
{
    auto rank = [&](const TTLItemData &i) { return !defaultObject.isNull() && i.Kind == tkDispatch && i.Guid == defaultObject ? 0 : 1; };
    auto objectKind = [](int k) { return k == tkClass || k == tkDispatch; };
    std::stable_sort(group.Children.begin(), group.Children.end(), [&](const auto &a, const auto &b) {
        if (rank(*a) != rank(*b))
            return rank(*a) < rank(*b);
        if (a->Kind == b->Kind || (objectKind(a->Kind) && objectKind(b->Kind)))
            return a->Name < b->Name;
        return false;
    });
}

QString esc(const QString &s) { return s.toHtmlEscaped(); }

QString paramList(const TTLPropFuncData &f, bool withTypes)
{
    QStringList parts;
    for (const TTLPropFuncParam &p : f.Params) {
        QString t = p.Name;
        if (withTypes && p.TypeCode != 12)
            t += QStringLiteral(" as ") + p.TypeName;
        if (withTypes && p.HasDefault())
            t += QStringLiteral(" =") + (p.TypeCode == 8 ? u'\'' + p.DefaultValue + u'\'' : p.DefaultValue);
        parts << (p.Optional() ? u'[' + t + u']' : t);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

TTLItemData *TTLItemData::add(std::unique_ptr<TTLItemData> child)
{
    child->Parent = this;
    Children.push_back(std::move(child));
    return Children.back().get();
}

TBrowserOptions &BrowserOptions()
{
    static TBrowserOptions options;
    return options;
}

QString VariantTypeName(int code)
{
    static const QMap<int, QString> names = {{2, QStringLiteral("Smallint")}, {3, QStringLiteral("Integer")}, {4, QStringLiteral("Single")},
                                            {5, QStringLiteral("Double")},   {6, QStringLiteral("Currency")}, {7, QStringLiteral("Date")},
                                            {8, QStringLiteral("String")},   {9, QStringLiteral("Dispatch")}, {10, QStringLiteral("Error")},
                                            {11, QStringLiteral("Boolean")}, {12, QStringLiteral("Variant")}, {17, QStringLiteral("Byte")},
                                            {22, QStringLiteral("Long")}};
    if (code & int(VarType::Array))
        return QStringLiteral("SAFEARRAY(") + VariantTypeName(code & ~int(VarType::Array) ? code & ~int(VarType::Array) : 12) + u')';
    return names.value(code, QStringLiteral("????") + QString::number(code));
}

std::unique_ptr<TTLItemData> BuildTypeLibTree(const TypeLibrary &lib, const TBrowserOptions &o, const QUuid &defaultObject)
{
    auto root = std::make_unique<TTLItemData>();
    root->Kind = tkLibrary;
    root->Name = lib.name;
    root->Doc = lib.doc;
    root->HelpFile = lib.helpFile;
    root->Guid = lib.id;
    auto objects = std::make_unique<TTLItemData>();
    objects->Kind = tkObjects;
    objects->Name = QStringLiteral("Objects");
    auto enums = std::make_unique<TTLItemData>();
    enums->Kind = tkEnums;
    enums->Name = QStringLiteral("Enums");
    TTLItemData *obj = root->add(std::move(objects));
    TTLItemData *en = root->add(std::move(enums));

    // pass 1: enumerations and classes with the interfaces they implement
    for (const EnumInfo &e : lib.enums) {
        auto item = std::make_unique<TTLItemData>();
        item->Kind = tkEnum;
        item->Name = e.name;
        item->Doc = e.doc;
        for (const EnumConstant &c : e.constants) {
            auto ci = std::make_unique<TTLItemData>();
            ci->Kind = tkConst;
            ci->Name = c.name;
            ci->Doc = c.doc;
            ci->Value = c.value;
            item->add(std::move(ci));
        }
        en->add(std::move(item));
    }
    QVector<QUuid> shown;
    for (const CoClassInfo &c : lib.classes) {
        auto item = std::make_unique<TTLItemData>();
        item->Kind = tkClass;
        item->Name = c.name;
        item->Doc = c.doc;
        item->Guid = c.clsid;
        item->Creatable = c.creatable;
        if (c.creatable)
            item->ProgId = c.progId;
        if (const TypeInfo *ti = lib.findInterface(c.interfaceName)) {
            item->add(dispatchItem(*ti, o));
            shown.append(ti->iid);
        }
        // VB stile: a class with one dispatch interface shows its members itself
        if (o.VbStile && item->Children.size() == 1 && item->Children[0]->Kind == tkDispatch) {
            std::unique_ptr<TTLItemData> iface = std::move(item->Children[0]);
            item->Children.clear();
            for (auto &m : iface->Children)
                item->add(std::move(m));
        }
        obj->add(std::move(item));
    }
    // pass 2: dispatch interfaces not shown under a class
    for (const auto &ti : lib.interfaces) {
        if (shown.contains(ti->iid) || (o.VbStile && ti->name.startsWith(u'_')))
            continue;
        obj->add(dispatchItem(*ti, o));
        shown.append(ti->iid);
    }
    sortGroup(*obj, defaultObject);
    sortGroup(*en, defaultObject);
    return root;
}

QString ItemNodeText(const TTLItemData &item)
{
    return item.Doc.isEmpty() ? item.Name : item.Name + QStringLiteral("  {") + item.Doc + u'}';
}

static void treeText(const TTLItemData &item, int depth, QString &out)
{
    out += QString(depth * 2, u' ') + ItemNodeText(item) + u'\n';
    for (const auto &c : item.Children)
        treeText(*c, depth + 1, out);
}

QString ItemTreeText(const TTLItemData &root)
{
    QString out;
    treeText(root, 0, out);
    return out;
}

QString ItemDescription(const TTLItemData &item0, const TBrowserOptions &o, const QUuid &defaultObject, const QString &defaultObjectName)
{
    const TTLItemData &item = (item0.Kind == tkObjects || item0.Kind == tkEnums) && item0.Parent ? *item0.Parent : item0;
    auto head = [](const QString &label, const QString &name) {
        return QStringLiteral("<p style=\"margin:0\"><i>%1</i><b>%2</b>").arg(esc(label), esc(name));
    };
    auto line = [](const QString &text) { return QStringLiteral("<p style=\"margin:0 0 0 10px\">%1</p>").arg(text); };
    auto label = [](const QString &l) { return QStringLiteral("<i>%1</i>").arg(esc(l)); };
    QString html;
    switch (item.Kind) {
    case tkLibrary:
        html = head(QStringLiteral("Type Library "), item.Name) + QStringLiteral("</p>")
               + line(label(QStringLiteral("HelpFile: ")) + esc(item.HelpFile))
               + line(label(QStringLiteral("GUID: ")) + esc(item.Guid.toString(QUuid::WithBraces).toUpper()));
        break;
    case tkEnum: html = head(QStringLiteral("Enum "), item.Name) + QStringLiteral("</p>"); break;
    case tkConst: html = head(QStringLiteral("Const "), item.Name) + esc(QStringLiteral(" = ") + QString::number(item.Value)) + QStringLiteral("</p>"); break;
    case tkClass:
        html = head(o.VbStile ? QStringLiteral("Class ") : QStringLiteral("CoClass "), item.Name) + QStringLiteral("</p>");
        if (item.Creatable)
            html += line(label(QStringLiteral("Can Create"))) + line(label(QStringLiteral("ProgId: ")) + esc(item.ProgId));
        html += line(label(QStringLiteral("GUID: ")) + esc(item.Guid.toString(QUuid::WithBraces).toUpper()));
        break;
    case tkDispatch:
        html = head(o.VbStile ? QStringLiteral("Class ") : QStringLiteral("DispInterface "), item.Name) + QStringLiteral("</p>");
        if (!defaultObject.isNull() && item.Guid == defaultObject)
            html += line(label(QStringLiteral("Default object: ")) + esc(defaultObjectName));
        html += line(label(QStringLiteral("GUID: ")) + esc(item.Guid.toString(QUuid::WithBraces).toUpper()));
        break;
    case tkMember: {
        const TTLPropFuncData &f = item.Func;
        QString kind;
        if (f.InvokeKind == InvokeMethod) {
            kind = isVoid(f.ResultType) ? QStringLiteral("Sub ") : QStringLiteral("Function ");
        } else {
            kind = QStringLiteral("Property ");
            if (o.VbStile) {
                if (f.InvokeKind == InvokeGet)
                    kind += QStringLiteral("Read-Only ");
                else if (!(f.InvokeKind & InvokeGet))
                    kind += QStringLiteral("Write-Only ");
            } else {
                if (f.InvokeKind & InvokeGet) kind += QStringLiteral("Get ");
                if (f.InvokeKind & InvokePut) kind += QStringLiteral("Put ");
                if (f.InvokeKind & InvokePutRef) kind += QStringLiteral("Set ");
            }
        }
        QString sig;
        if (!f.Params.isEmpty())
            sig = u'(' + paramList(f, true) + u')';
        if (!isVoid(f.ResultType))
            sig += QStringLiteral(" as ") + f.ResultTypeName;
        html = head(kind, item.Name) + esc(sig) + QStringLiteral("</p>")
               + line(esc(QStringLiteral("MemId = ") + QString::number(f.MemberId)));
        break;
    }
    default: break;
    }
    if (!item.Doc.isEmpty())
        html += line(QStringLiteral("<span style=\"color:green\">%1</span>").arg(esc(item.Doc)));
    return html;
}

bool ItemCanDrag(const TTLItemData &item, const QUuid &defaultObject)
{
    return item.Kind == tkConst || item.Kind == tkMember || (item.Kind == tkClass && item.Creatable)
           || (item.Kind == tkDispatch && !defaultObject.isNull() && item.Guid == defaultObject);
}

QString ItemDragText(const TTLItemData &item, int idScrEng, const QUuid &defaultObject, const QString &defaultObjectName)
{
    if (!ItemCanDrag(item, defaultObject))
        return QString();
    switch (item.Kind) {
    case tkConst: return (item.Parent ? item.Parent->Name : QString()) + u'.' + item.Name;
    case tkDispatch: return defaultObjectName + u'.';
    case tkClass:
        return idScrEng == 1 ? QStringLiteral("Set o") + item.Name + QStringLiteral(" = CreateObject(\"") + item.ProgId + QStringLiteral("\")")
                             : QString();
    case tkMember: {
        if (idScrEng != 1)
            return QString();
        const QString params = paramList(item.Func, false);
        if (item.Func.InvokeKind == InvokeMethod && isVoid(item.Func.ResultType))
            return params.isEmpty() ? item.Name : item.Name + u' ' + params + u' ';
        if (item.Func.InvokeKind != InvokeMethod && params.isEmpty())
            return item.Name;   // a property without parameters reads by its name
        return item.Name + u'(' + params + u')';
    }
    default: return QString();
    }
}
