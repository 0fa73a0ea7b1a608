/*
 * Maps each claim kind to its tables, sources and field names, so that forms can work on a
 * register without naming its components. The descriptors hold pointers to members of the data
 * module, and the accessors resolve them on each call.
 */
#include "ClaimRegister.h"

#include "DataModule2.h"
#include "ProgramData.h"

#include <array>

namespace {
using D = TDataModule2;

// The rows must stand in the order of TClaimKind, because ClaimRegister uses the kind as index:
// Subcontract is 2 and finds the third row. A new kind needs its row at the same position and a
// larger array.
const std::array<TClaimRegister, 4>& Registers() {
  static const std::array<TClaimRegister, 4> registers{{
      {TClaimKind::Receivable, &D::tbl_Vev_sz_k, &D::dsr_Vev_sz_k, &D::tbl_Vev_sz_k_tet,
       &D::dsr_Vev_sz_k_tet, &D::tbl_Vev_sz_k_tet_tmp, &D::dsr_Vev_sz_k_tet_tmp, "SZLASZ", "VEVO",
       "SUMBR", QStringLiteral("Tárolt követelések száma")},
      {TClaimKind::Payable, &D::tbl_Szall_sz_t, &D::dsr_Szall_sz_t, &D::tbl_Szall_sz_t_tet,
       &D::dsr_Szall_sz_t_tet, &D::tbl_Szall_sz_t_tet_tmp, &D::dsr_Szall_sz_t_tet_tmp, "SZLASZ",
       "SZALL", "SUMBR", QStringLiteral("Tárolt tartozások száma")},
      {TClaimKind::Subcontract, &D::tbl_Alv_telj, &D::dsr_Alv_telj, &D::tbl_Alv_telj_tet,
       &D::dsr_Alv_telj_tet, &D::tbl_Alv_telj_tet_tmp, &D::dsr_Alv_telj_tet_tmp, "SZLASZ",
       "PARTNER", "SUMBR", QStringLiteral("Tárolt teljesítmények száma")},
      {TClaimKind::Other, &D::tbl_Egy_Kov_Kot, &D::dsr_Egy_Kov_Kot, &D::tbl_Egy_Kov_Kot_tet,
       &D::dsr_Egy_Kov_Kot_tet, &D::tbl_Egy_Kov_Kot_tet_tmp, &D::dsr_Egy_Kov_Kot_tet_tmp,
       "BIZONYLAT", "CIMZ_KEDV_NEV", "ERTEK",
       QStringLiteral("Tárolt követelések - kötelezettségek száma")},
  }};
  return registers;
}
} // namespace

const TClaimRegister& ClaimRegister(TClaimKind kind) {
  return Registers()[static_cast<size_t>(kind)];
}

// Dereferences the component pointer, so the data module must already have created the table.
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
