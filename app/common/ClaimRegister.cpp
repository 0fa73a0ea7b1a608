/*
 * Holds one fixed descriptor per claim register and resolves it to live tables and data sources.
 * The descriptors store pointers to members of TDataModule2, not objects; each accessor applies
 * them to the data module current at the call, so a descriptor stays usable when the data module
 * is replaced.
 */
#include "ClaimRegister.h"

#include "DataModule2.h"
#include "ProgramData.h"

#include <array>
#include <stdexcept>

namespace {
using D = TDataModule2;

// Built once, on the first call. The rows are filled by position, so a field added to
// TClaimRegister has to be added at the same place in all four.
const std::array<TClaimRegister, 4>& Registers() {
  static const std::array<TClaimRegister, 4> registers{{
      {TClaimKind::Receivable, &D::tbl_Vev_sz_k, &D::dsr_Vev_sz_k, &D::tbl_Vev_sz_k_tet,
       &D::dsr_Vev_sz_k_tet, &D::tbl_Vev_sz_k_tet_tmp, &D::dsr_Vev_sz_k_tet_tmp, "SZLASZ", "VEVO",
       "SUMBR", QStringLiteral("Tárolt követelések száma"), &D::v_vvszkszlasz, TClaimHead::VevSzk,
       TViewEvent::VevSzkScroll, "TForm12", "TForm158", &D::tbl_Out_Szamla,
       QStringLiteral("Követelés"), QStringLiteral("számla szám")},
      {TClaimKind::Payable, &D::tbl_Szall_sz_t, &D::dsr_Szall_sz_t, &D::tbl_Szall_sz_t_tet,
       &D::dsr_Szall_sz_t_tet, &D::tbl_Szall_sz_t_tet_tmp, &D::dsr_Szall_sz_t_tet_tmp, "SZLASZ",
       "SZALL", "SUMBR", QStringLiteral("Tárolt tartozások száma"), &D::v_szsztszlasz,
       TClaimHead::SzallSzt, TViewEvent::SzallSztScroll, "TForm17", "TForm159", &D::tbl_In_Szamla,
       QStringLiteral("Tartozás"), QStringLiteral("számla szám")},
      {TClaimKind::Subcontract, &D::tbl_Alv_telj, &D::dsr_Alv_telj, &D::tbl_Alv_telj_tet,
       &D::dsr_Alv_telj_tet, &D::tbl_Alv_telj_tet_tmp, &D::dsr_Alv_telj_tet_tmp, "SZLASZ",
       "PARTNER", "SUMBR", QStringLiteral("Tárolt teljesítmények száma"), &D::v_alvtszlasz,
       TClaimHead::AlvTelj, TViewEvent::AlvTeljScroll, "TForm32", "TForm160", nullptr,
       QStringLiteral("Teljesítmény"), QStringLiteral("számla szám")},
      {TClaimKind::Other, &D::tbl_Egy_Kov_Kot, &D::dsr_Egy_Kov_Kot, &D::tbl_Egy_Kov_Kot_tet,
       &D::dsr_Egy_Kov_Kot_tet, &D::tbl_Egy_Kov_Kot_tet_tmp, &D::dsr_Egy_Kov_Kot_tet_tmp,
       "BIZONYLAT", "CIMZ_KEDV_NEV", "ERTEK",
       QStringLiteral("Tárolt követelések - kötelezettségek száma"), &D::v_ekkbizsz,
       TClaimHead::EgyKovKot, TViewEvent::EgyKovKotScroll, "TForm36", "TForm161", nullptr,
       QStringLiteral("Követelés - kötelezettség"), QStringLiteral("bizonylat szám")},
  }};
  return registers;
}
} // namespace

// The kind's number is the row index, so Registers must list its rows in the order of TClaimKind:
// Payable is 1 and takes the second row.
const TClaimRegister& ClaimRegister(TClaimKind kind) {
  return Registers()[static_cast<size_t>(kind)];
}

TQvlTable& TClaimRegister::HeadTable() const {
  return *(DataModule2().*Head);
}
TQvlTable& TClaimRegister::SettlementTable() const {
  return *(DataModule2().*Settlement);
}
TQvlTable& TClaimRegister::StagingTable() const {
  return *(DataModule2().*Staging);
}
TDataSource* TClaimRegister::StagingDataSource() const {
  return DataModule2().*StagingSource;
}
TDataSource* TClaimRegister::HeadDataSource() const {
  return DataModule2().*HeadSource;
}
TDataSource* TClaimRegister::SettlementDataSource() const {
  return DataModule2().*SettlementSource;
}
TQvlTable& TClaimRegister::InvoiceTable() const {
  // Subcontract and Other carry a null Invoice, which must not be applied to the data module;
  // callers that handle every kind have to test Invoice first.
  if (!Invoice) throw std::logic_error("the register records no invoice");
  return *(DataModule2().*Invoice);
}
// Returns the data module's own string by reference, so an assignment through it changes the saved
// key itself.
QString& TClaimRegister::SavedKeyText() const {
  return DataModule2().*SavedKey;
}
