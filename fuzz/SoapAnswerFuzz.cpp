// Reads the input bytes as a SOAP answer and as the rate answer text inside it: the XML
// reader must refuse or read every input without crashing, hanging or expanding entities.
#include "SoapClient.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    (void)ReadSoapAnswer(bytes, "GetExchangeRates");
  } catch (const ESoapError&) {
  }
  return 0;
}
