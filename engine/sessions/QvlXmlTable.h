// XML data packets (export only): a table written as the XML that dataset components
// exchange. UTF-8, every line ending with CR LF:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <!-- comment -->                                   (only when a comment is set)
//   <DATAPACKET Version="2.0">
//     <METADATA>
//       <FIELDS>
//         <FIELD attrname="NAME" fieldtype="string" WIDTH="30" />     one per column
//       </FIELDS>
//     </METADATA>
//     <ROWDATA>
//       <ROW RowState="4" NAME="value" ... />                          one per row
//     </ROWDATA>                                                        written by Close
//   </DATAPACKET>
//
// Field types by column type: String and WideString "string" with WIDTH (the declared
// width), Int16 and Byte "i2", Float "r8", Boolean "boolean", Date "date", Memo and
// WideMemo "bin.hex" with SUBTYPE="Text", Enum "string" WIDTH="40", RecordId, Link and
// LongInt "i4", Blob "bin.hex" SUBTYPE="Binary", Time "time", DateTime "dateTime", Int64
// "i8", others (Char, Relation) empty. Guid columns (type 21) are left out everywhere.
//
// Row values, made from the field texts in the engine's fixed forms: Float with "." as
// decimal separator; Boolean "TRUE" or "FALSE"; Date "yyyymmdd"; Time "hh:nn:sszzz";
// DateTime "yyyymmddThh:nn:sszzz"; Char, Link, Blob and Relation empty; the others as
// they are. Every value escapes '&', '<' and '"', and tab, LF and CR as character
// references; other characters that XML cannot hold are written as '?'.
#pragma once

#include "QvlExtTable.h"

#include <memory>
#include <string>

class ThvFileSystem;
class ThvFileSystemStream;

class TXmlTable : public TFileTable {
public:
  // Files go through fileSystem, or the operating system's when none is given.
  explicit TXmlTable(ThvFileSystem* fileSystem = nullptr);
  ~TXmlTable() override;

  void SetComment(const std::string& value) { FComment = value; }

  // A name without extension gets ".xml". Writing creates the file and writes the head;
  // reading opens it (nothing is read).
  void Open() override;
  // Writing: the closing lines.
  void Close() override;
  void First() override {}
  void Next() override {}
  void Flush() override {}
  bool Eof() override;
  // ETable "Cannot post in non-writing mode" (code 0) when reading; else one ROW line.
  void Post() override;
  int64_t GetSize() override;
  int64_t GetPosition() override;

  // The text of one value of a column type, as a ROW attribute holds it (unescaped).
  // Raises ETable for a date, time or time stamp text not in the engine's fixed form.
  static std::u16string ValueText(int16_t columnType, const std::u16string& text);

private:
  void WriteLine(const std::u16string& text);

  std::unique_ptr<ThvFileSystem> FOwnFileSystem;
  ThvFileSystem* FFileSystem;
  std::unique_ptr<ThvFileSystemStream> FFile;
  std::string FComment;
};
