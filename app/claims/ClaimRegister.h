// The four claim registers: receivables from customers, payables to suppliers,
// subcontractor performances, other claims and obligations. One descriptor per register
// names its head, settlement and staging tables and data sources, the key field its
// settlement rows repeat, the partner-name field, the caption of its count label and the
// field its remaining sum is computed from. Entry, modification, overview and list forms
// take their tables from here.
#pragma once

#include <QString>

class TDataModule2;
class TDataSource;
class TQvlTable;

enum class TClaimKind { Receivable, Payable, Subcontract, Other };

struct TClaimRegister {
  using TTable = TQvlTable* TDataModule2::*;
  using TSource = TDataSource* TDataModule2::*;

  TClaimKind Kind;
  TTable Head;
  TSource HeadSource;
  TTable Settlement;
  TSource SettlementSource;
  TTable Staging;
  TSource StagingSource;
  const char* KeyField;     // SZLASZ or BIZONYLAT
  const char* PartnerField; // VEVO, SZALL, PARTNER or CIMZ_KEDV_NEV
  const char* ValueField;   // SUMBR or ERTEK
  QString CountCaption;     // "Tárolt követelések száma"

  // The program data module's components.
  TQvlTable& HeadTable() const;
  TQvlTable& SettlementTable() const;
  TQvlTable& StagingTable() const;
  TDataSource* StagingDataSource() const;
};

const TClaimRegister& ClaimRegister(TClaimKind kind);
