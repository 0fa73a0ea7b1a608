/*
 * Answers a partner name with its address line: an empty name returns at once, a known one comes
 * from the map, and a new one is searched by key on a private table object.
 */
#include "PartnerAddresses.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "Variants.h"

TPartnerAddresses::TPartnerAddresses() = default;

TPartnerAddresses::~TPartnerAddresses() = default;

QString TPartnerAddresses::Of(const QString& name) {
  if (name.isEmpty()) return QString();
  const auto known = FLines.find(name);
  if (known != FLines.end()) return known->second;
  if (!FPartner) {
    const TQvlTable& shared = *DataModule2().tbl_Partner;
    FPartner = std::make_unique<TQvlTable>();
    FPartner->SetDatabaseName(shared.DatabaseName());
    FPartner->SetTableName(shared.TableName());
    FPartner->SetReadOnly(true);
    FPartner->SetIndexName("NEV");
    FPartner->Open();
  }
  QString line;
  if (FPartner->FindKey({Variant(name.toStdString())}))
    line = TDataModule2::FormatPartnerAddress(*FPartner);
  // A miss is stored too, as an empty line, so a repeated unknown name needs no second search.
  return FLines.emplace(name, line).first->second;
}
