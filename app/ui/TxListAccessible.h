#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace mirovan {
/// The accessibility factory of the transactions list: the list and its rows as the item views show
/// them (names, description, selection, focus, table navigation), with the rows' actions "Edit" and
/// "Undo edit" added. Built on public interfaces only, as Qt's own item-view classes are private.
QAccessibleInterface* txListAccessible(const QString& key, QObject* object);
}  // namespace mirovan
