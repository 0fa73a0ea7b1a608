/*
 * Builds an owned element tree from a stream of XML tokens, for byte and string input alike. A
 * stack of open elements tells where each new child or piece of text belongs, and a forbidden
 * token ends the read at once with an exception. Syntax errors are reported after the loop, so a
 * caller gets a whole tree or none.
 */
#include "SafeXml.h"

#include <QXmlStreamReader>

namespace {
// Deeper than any answer the program reads; a bound keeps a hostile answer from
// exhausting the stack of whoever walks the tree.
constexpr int MaxDepth = 64;

std::unique_ptr<TXmlElement> ReadDocument(QXmlStreamReader& reader) {
  std::unique_ptr<TXmlElement> root;
  // Raw pointers stay good while the Children vectors grow, because each element has its own heap
  // block.
  std::vector<TXmlElement*> open;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
      throw EXmlError("Az XML dokumentum típusdeklarációt tartalmaz, ez nem engedélyezett.");
    case QXmlStreamReader::EntityReference:
      throw EXmlError("Az XML dokumentum ismeretlen entitásra hivatkozik.");
    case QXmlStreamReader::StartElement: {
      if (open.empty() && root) throw EXmlError("Az XML dokumentumnak több gyökéreleme van.");
      // The size is taken before the push: with 64 elements open, a 65th level throws.
      if (int(open.size()) >= MaxDepth) throw EXmlError("Az XML dokumentum túl mélyen tagolt.");
      auto element = std::make_unique<TXmlElement>();
      element->Name = reader.name().toString();
      element->NamespaceUri = reader.namespaceUri().toString();
      TXmlElement* raw = element.get();
      if (open.empty())
        root = std::move(element);
      else
        open.back()->Children.push_back(std::move(element));
      open.push_back(raw);
      break;
    }
    case QXmlStreamReader::EndElement:
      open.pop_back();
      break;
    case QXmlStreamReader::Characters:
      if (reader.isWhitespace()) break;
      if (open.empty()) throw EXmlError("Szöveg az XML dokumentum gyökéreleme előtt vagy után.");
      // Text around a child arrives in pieces: "a", a child, then "c" gives "ac".
      open.back()->Text += reader.text();
      break;
    default:
      break;
    }
  }
  // A truncated document may already have a root, so errors are checked before returning it.
  if (reader.hasError())
    throw EXmlError(("Hibás XML dokumentum: " + reader.errorString()).toStdString());
  if (!root) throw EXmlError("Az XML dokumentum üres.");
  return root;
}
} // namespace

const TXmlElement* TXmlElement::Child(QStringView name) const {
  for (const auto& child : Children)
    if (child->Name == name) return child.get();
  return nullptr;
}

std::unique_ptr<TXmlElement> ReadXmlDocument(const QByteArray& xml) {
  QXmlStreamReader reader(xml);
  return ReadDocument(reader);
}

std::unique_ptr<TXmlElement> ReadXmlDocument(const QString& xml) {
  QXmlStreamReader reader(xml);
  return ReadDocument(reader);
}

QString XmlEscaped(const QString& text) {
  return text.toHtmlEscaped();
}
