// The mapping of automation variants onto D-Bus values and back. Plain subtypes
// travel as D-Bus basic types, arrays as "av", objects as object paths; subtypes
// without a D-Bus counterpart as the tagged structure (sv): ("Currency", "12.3400").
#pragma once
#include "platform/automation/Variant.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QVariant>
#include <functional>

namespace vorn::dbus {

// Outgoing: objects are handed to exportObject, which answers their path.
using ObjectExporter = std::function<QDBusObjectPath(DispatchObject *)>;
// Incoming: a path the caller holds gives its object; null for anything else.
using ObjectResolver = std::function<DispatchObject *(const QString &path)>;

// A value to put into a D-Bus variant ("v").
QVariant toDBus(const Variant &v, const ObjectExporter &exportObject);
// A D-Bus variant's content as a variant; throws AutomationError 13 (type mismatch),
// 6 (overflow) or 424 (object required: an unknown path) for what cannot be taken.
Variant fromDBus(const QVariant &v, const ObjectResolver &resolve);

// Exact decimal text of a currency amount ("-1.0500"), and back; false for text that
// is not a decimal number of at most four fraction digits within the range.
QString currencyText(Currency c);
bool parseCurrency(const QString &text, Currency *out);

} // namespace vorn::dbus
