// The search text of the windows' find commands and the list of texts searched for.
// The dialog stands in for the find dialog of the command-building dialogs, which brings its
// own template and help button.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace zl::win {

// The search-string history, newest first.
QStringList& SearchStrings();
void ResetSearchState();
// Puts text at the front of the history (once).
void UpdateSearchStrings(const QString& text);

// Asks for a search text over owner. direction holds bit 0 "downwards" (in and out) and bit 15
// "upwards not offered". Returns false on Cancel or an empty text.
bool FindDialog(QWidget* owner, uint16_t* direction, QString* text);

}  // namespace zl::win
