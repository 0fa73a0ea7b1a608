/*
 * Checks TXmlTable by writing tables through ThvOSFileSystem into a test directory and comparing
 * the resulting bytes. File tests declare columns first, then pass rows to WriteRows, then read
 * the file back with Get. The conversion of single values is tested without a file, through the
 * static ValueText, so escaping shows up only in the file tests.
 */
#include "AnsiCodePage.h"
#include "ExtTableTestSupport.h"
#include "QvlXmlTable.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so no test sees another's Fs. Tables keep to the
// test body because they are given a pointer to Fs, which must outlive them.
class XmlTableTest : public OsTestDir {
protected:
  void SetUp() override {
    // The base class goes first because the next line uses its Dir.
    OsTestDir::SetUp();
    Fs.SetBaseDirectory(Dir);
  }
  ThvOSFileSystem Fs;
};

// The head with one FIELD line per column type (the Guid column left out), the rows, the
// closing lines: the sample rows pinned byte for byte.
TEST_F(XmlTableTest, GoldenDataPacket) {
  TXmlTable table(&Fs);
  table.SetTableName("export"); // gets ".xml"
  DeclareColumns(table);
  WriteRows(table, SampleRows());
  EXPECT_EQ(table.TableName(), "export.xml");
  const std::string xml = Get("export.xml");
  ExpectGolden("export.xml", xml);
  // 113 is the length of these four lines with their CR LF pairs: 57 + 28 + 14 + 14. Changing the
  // head means changing this count too.
  EXPECT_EQ(xml.substr(0, 113), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                "<DATAPACKET Version=\"2.0\">\r\n  <METADATA>\r\n    <FIELDS>\r\n");
  EXPECT_NE(xml.find("      <FIELD attrname=\"Nev\" fieldtype=\"string\" WIDTH=\"30\" />\r\n"),
            std::string::npos);
  EXPECT_EQ(xml.find("Azonosito"), std::string::npos) << "Guid columns are left out";
}

TEST_F(XmlTableTest, EmptyTableAndComment) {
  TXmlTable table(&Fs);
  table.SetTableName("e.xml");
  // XML forbids two adjacent hyphens inside a comment, so the file is expected to hold "- -"
  // instead.
  table.SetComment("made -- by test");
  table.AddColumn("Flag", qctBoolean, 0);
  WriteRows(table, {});
  EXPECT_EQ(Get("e.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                          "<!-- made - - by test -->\r\n"
                          "<DATAPACKET Version=\"2.0\">\r\n"
                          "  <METADATA>\r\n"
                          "    <FIELDS>\r\n"
                          "      <FIELD attrname=\"Flag\" fieldtype=\"boolean\" />\r\n"
                          "    </FIELDS>\r\n"
                          "  </METADATA>\r\n"
                          "  <ROWDATA>\r\n"
                          "  </ROWDATA>\r\n"
                          "</DATAPACKET>\r\n");

  table.SetWriting(false);
  table.Open();
  // Even with no rows in the file, Eof is expected to be false straight after Open.
  EXPECT_FALSE(table.Eof());
  EXPECT_THROW(table.Post(), ETable);
  table.Close();
}

// Missing time parts become zeros, and seconds run together with three digits of milliseconds:
// 13:45:10.123 gives 13:45:10123, and 07 gives 07:00:00000. An empty Boolean becomes FALSE while
// an empty date stays empty. Char, link, blob and relation columns yield no text.
TEST(XmlValueTextTest, ValuesOfEveryColumnType) {
  struct TCase {
    int16_t Type;
    std::u16string Text;
    std::u16string Value;
  };
  const TCase cases[] = {
      {qctString, u"a&b", u"a&b"}, // escaped when written, not here
      {qctFloat, u"3,25", u"3.25"},
      {qctFloat, u"-0.5", u"-0.5"},
      {qctBoolean, u"True", u"TRUE"},
      {qctBoolean, u"False", u"FALSE"},
      {qctBoolean, u"", u"FALSE"},
      {qctDate, u"24.12.2014", u"20141224"},
      {qctDate, u"", u""},
      {qctTime, u"13:45", u"13:45:00000"},
      {qctTime, u"13:45:10.123", u"13:45:10123"},
      {qctTime, u"07", u"07:00:00000"},
      {qctDateTime, u"24.12.2014_13:45:10.123", u"20141224T13:45:10123"},
      {qctDateTime, u"24.12.2014", u"20141224T00:00:00000"},
      {qctInt64, u"-9223372036854775808", u"-9223372036854775808"},
      {qctChar, u"x", u""},
      {qctLink, u"5", u""},
      {qctBlob, u"abc", u""},
      {qctRelation, u"r", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TXmlTable::ValueText(c.Type, c.Text), c.Value) << c.Type << " " << WideToUtf8(c.Text);
  // Texts not in the engine's fixed forms (the user's date format among them) are refused.
  for (const auto& [type, text] :
       std::vector<std::pair<int16_t, std::u16string>>{{qctDate, u"2014.12.24"},
                                                       {qctDate, u"24.12.2014_10:00"},
                                                       {qctTime, u"25:00"},
                                                       {qctDateTime, u"24.12.2014_xx"},
                                                       {qctDateTime, u"24/12/2014"}})
    EXPECT_THROW(TXmlTable::ValueText(type, text), ETable) << WideToUtf8(text);
}

TEST_F(XmlTableTest, RowEscapesMarkupAndLineEndsAndWritesUtf8) {
  TXmlTable table(&Fs);
  table.SetTableName("r.xml");
  table.AddColumn("Nev", qctString, 40);
  table.AddColumn("Szam", qctInt16, 0);
  // Line ends and tabs need character references, since an XML parser turns literal ones in an
  // attribute into spaces. The control character 0x01 is not allowed in XML 1.0 and becomes a
  // question mark.
  WriteRows(table, {{u"<\"Tűz\" & víz>\r\n\t\x01", u""}});
  const std::string xml = Get("r.xml");
  // The hex escapes spell the UTF-8 bytes of the two accented letters. The greater-than sign stays
  // as it is, and the empty number is written as an empty attribute, not dropped.
  EXPECT_NE(xml.find("    <ROW RowState=\"4\" Nev=\"&lt;&quot;T\xC5\xB1z&quot; &amp; v\xC3\xADz>"
                     "&#13;&#10;&#9;?\" Szam=\"\" />\r\n"),
            std::string::npos)
      << xml;
}

} // namespace
