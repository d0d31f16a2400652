#pragma once
// Text helpers of the Qt front-end: captions, menu texts, file-dialog
// filters and the number formats used between widgets and the panel model.
#include <QColor>
#include <QString>
#include <QStringList>
#include <string>

#include "platform/ui.h"

namespace hlc::ui {

// A button or check box caption: "__" (the accelerator mark of panel files)
// is dropped and "&" is doubled, so Qt shows the text exactly as written.
QString buttonCaption(const std::string& text);

// A menu or menu item text: the first "__" marks the next character as the
// mnemonic ("E__xit" -> "E&xit"), further marks are dropped, "&" is doubled.
QString menuText(const std::string& text);

// A window title shown as written (Qt would otherwise swallow "[*]").
QString windowTitleText(const std::string& text);

// Name filters for a file dialog from a run-time filter ("*.csv;*.txt").
// Always ends with an "All files (*)" entry unless the filter is that already.
QStringList fileDialogFilters(const std::string& filter);
// Name filters from a list of named types, "csv files(*.csv);all files(*.*)":
// one entry per type ("csv files (*.csv)", "*.*" read as "*"). *chosen is the
// entry whose pattern is `filter` (the first entry when none is).
QStringList typeListFilters(const std::string& typeList, const std::string& filter,
                            QString* chosen);
// The extension a save dialog appends when the user types none ("csv" for
// "*.csv;*.txt"); empty when the first pattern is not a plain "*.ext".
QString defaultSuffix(const std::string& filter);

// Number of decimals a numeric of that type shows for that increment.
int decimalsFor(DataType type, double increment);
// True for data types that hold whole numbers.
bool isIntegerType(DataType type);
// A number as userSetValue expects it: whole numbers without a point,
// others with up to 15 significant digits.
std::string numberText(double value, DataType type);

// 0xRRGGBB to a colour.
QColor rgbColor(int rgb);

}  // namespace hlc::ui
