// The report-job printout's five callbacks on the report engine: a job prints into a
// display list in units of 0.1 mm on A4 portrait (a sheet of 2100 x 2970), measured with
// the selected font at the PDF's resolution. The document then previews, prints and
// saves as PDF like a band report's.
#pragma once

#include "QRDocument.h"

#include <cstdint>
#include <string>

class TQplJobPrinter {
public:
  TQplJobPrinter();
  // Hands the callbacks to an interpreter's printout (SetPrintingCallbacks); the printer
  // must outlive its runs. A template, so that this layer needs no engine header.
  template <typename TInterpreter> void Attach(TInterpreter& interpreter) {
    interpreter.SetPrintingCallbacks(
        [this](int32_t x, int32_t y, const std::u16string& s) { PrintString(x, y, s); },
        [this](const std::u16string& s, int32_t start, int32_t count, int32_t& w, int32_t& h) {
          MeasureString(s, start, count, w, h);
        },
        [this] { NewPage(); }, [this](int32_t& w, int32_t& h) { GetSheetSize(w, h); },
        [this](const std::string& face, int16_t size, bool bold, bool italic, bool underline) {
          SetFont(face, size, bold, italic, underline);
        });
  }

  // The pages printed since the last Reset.
  const TQRDocument& Document() const { return FDocument; }
  TQRDocument TakeDocument();
  void Reset();

  // The callbacks (public for tests of the units).
  void PrintString(int32_t x, int32_t y, const std::u16string& str);
  void MeasureString(const std::u16string& str, int32_t start, int32_t count, int32_t& width,
                     int32_t& height) const;
  void NewPage();
  void GetSheetSize(int32_t& sheetWidth, int32_t& sheetHeight) const;
  void SetFont(const std::string& faceName, int16_t size, bool bold, bool italic, bool underline);

private:
  TQRDocument FDocument;
  TQRFont FFont; // the job's current font; Tahoma 10 until it selects one
};
