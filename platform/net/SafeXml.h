// The XML reader for answers from outside: a streaming reader that refuses any document
// type declaration (so no DTD is read and no entity is declared or expanded), drops
// whitespace-only text and builds a small element tree. Malformed input, a DOCTYPE, a
// nesting deeper than a fixed bound or text past the document element raise EXmlError.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class EXmlError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TXmlElement {
  QString Name;         // the local name
  QString NamespaceUri; // empty when the element is in no namespace
  QString Text;         // the element's own character data (whitespace-only pieces dropped)
  std::vector<std::unique_ptr<TXmlElement>> Children;

  // The first child element of that local name, or null.
  const TXmlElement* Child(QStringView name) const;
  const TXmlElement* FirstChild() const { return Children.empty() ? nullptr : Children[0].get(); }
};

// The document element of `xml`; throws EXmlError as above.
std::unique_ptr<TXmlElement> ReadXmlDocument(const QByteArray& xml);
std::unique_ptr<TXmlElement> ReadXmlDocument(const QString& xml);

// `text` with &, <, > and " as entity references, fit for element content and attributes.
QString XmlEscaped(const QString& text);
