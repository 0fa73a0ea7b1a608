// The four claim registers: receivables from customers, payables to suppliers,
// subcontractor performances, other claims and obligations. One descriptor per register
// names its head, settlement and staging tables and data sources, the key field its
// settlement rows repeat, the partner-name field, the caption of its count label and the
// field its remaining sum is computed from, the data module's saved key and events, the
// search and filter windows, the invoice a claim may come from and the words its forms'
// texts are made of. Entry, modification, deletion, overview and list forms take their
// tables from here.
#pragma once

#include <QString>

#include <string_view>

class TDataModule2;
enum class TViewEvent;
enum class TClaimHead;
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
  const char* KeyField;            // SZLASZ or BIZONYLAT
  const char* PartnerField;        // VEVO, SZALL, PARTNER or CIMZ_KEDV_NEV
  const char* ValueField;          // SUMBR or ERTEK
  QString CountCaption;            // "Tárolt követelések száma"
  QString TDataModule2::*SavedKey; // the key the head's before-edit event saves
  TClaimHead CascadeHead;          // the data module's key rewrite of this register
  TViewEvent ScrollEvent;          // the head's after-scroll updates
  std::string_view SearchForm;     // "K": TForm12
  std::string_view FilterForm;     // the claim filter builder: TForm158
  TTable Invoice;                  // the invoice a claim is recorded from (FELD), or none
  QString Noun;                    // "Követelés": the hints' word for one claim
  QString KeyWords;                // "számla szám": what the search goes by

  // The program data module's components.
  TQvlTable& HeadTable() const;
  TQvlTable& SettlementTable() const;
  TQvlTable& StagingTable() const;
  TDataSource* StagingDataSource() const;
  TDataSource* HeadDataSource() const;
  TDataSource* SettlementDataSource() const;
  // The invoice table; throws std::logic_error for a register without one.
  TQvlTable& InvoiceTable() const;
  // The saved key's field of the data module.
  QString& SavedKeyText() const;
};

const TClaimRegister& ClaimRegister(TClaimKind kind);
