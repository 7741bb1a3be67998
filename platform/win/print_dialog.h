// print_dialog.h: the Print dialog's and the PDF file dialog's templates (the platform's own, made in
// code) and their controls' ids, which tests drive.
#pragma once

namespace win::print_dialog {

inline constexpr const char* kPrintTemplate = "PARVELA_PRINT";
inline constexpr const char* kFileTemplate = "PARVELA_PRINT_FILE";

// The Print dialog.
inline constexpr int kPrinterList = 1100; // the destinations, "PDF file" last
inline constexpr int kAllPages = 1101;    // the page range, without PD_NOPAGENUMS
inline constexpr int kSomePages = 1102;
inline constexpr int kFromPage = 1103;
inline constexpr int kToPage = 1104;
inline constexpr int kPrintToFile = 1105; // without PD_HIDEPRINTTOFILE

// The PDF file dialog.
inline constexpr int kFileName = 1110;

inline constexpr const char* kPdfFileEntry = "PDF file";
inline constexpr const char* kDefaultFileName = "parvela-print.pdf";

} // namespace win::print_dialog
