#pragma once
// Product selection: the product list of the hardware-definition panel,
// filled from the configuration's "PRODUCT_NAME" section.
//
// Threading rule: main thread (binding).

namespace hlc::app {
inline constexpr const char* kProductListControl = "D_S_INN_1";
inline constexpr const char* kSelectProduct = "Select Product";
}  // namespace hlc::app

// Empties the ring and fills it: "Select Product" (value "") first, then one
// item per "number=name" line of "PRODUCT_NAME" in file order, labelled with
// the text after the first "=" and valued with the text before it. Lines
// without "=" are skipped; the section is read into 500 bytes.
void ComboProductNumber_InitCombo(int panel, int listControl);
