// The address lines of partners by name, for printouts that show the partner of each row:
// read on a read-only cursor of Partner of their own, so the shared Partner table stays
// where it is. One object serves one printout: the cursor opens at the first name and each
// name is looked up once.
#pragma once

#include <QString>

#include <map>
#include <memory>

class TQvlTable;

class TPartnerAddresses {
public:
  TPartnerAddresses();
  ~TPartnerAddresses();

  // The address line ("IRSZAM TELEP, UTCA HAZSZ") of the partner whose NEV is name; empty
  // for an empty name or a name no partner has.
  QString Of(const QString& name);

private:
  std::unique_ptr<TQvlTable> FPartner;
  std::map<QString, QString> FLines;
};
