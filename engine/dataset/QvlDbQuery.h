// TQvlDbQuery: the dataset component that runs SQL. It keeps the SQL text and its
// parameters, prepares a statement of its database's session through the flat interface,
// executes it and reads the statement's result relation as its table handle; from then on
// it is a TQvlDataSet like any other (navigation, fields, filters, and editing when the
// result is live). ExecSQL runs statements that return no rows. A master data source can
// supply parameter values.
//
// (The SQL layer's SELECT command is TQvlQuery; the component is named apart.)
//
// The engine ties a result relation to its statement: unpreparing or deleting the
// statement closes the table handles on the result. A query opened without being prepared
// therefore keeps its statement, out of sight (Prepared false, StmtHandle 0), until it
// closes.
#pragma once

#include "DataSource.h"
#include "DbParams.h"
#include "QvlDataSet.h"

#include <cstdint>
#include <memory>
#include <string>

class TQvlDbQuery;

// A statement the engine could not read: the flat code (-59), the session's last engine
// error, and the position of the error in the SQL text.
class EQuorvelSQLError : public EDatabaseError {
public:
  EQuorvelSQLError(int16_t qvlError, int16_t reason, int32_t row, int32_t col, std::string message)
      : EDatabaseError(std::move(message)), FQvlError(qvlError), FReason(reason), FErrorRow(row),
        FErrorCol(col) {}
  static EQuorvelSQLError CreateFmt(int16_t qvlError, int16_t reason, int32_t row, int32_t col,
                                    std::string_view format,
                                    std::initializer_list<TFormatArg> args) {
    return EQuorvelSQLError(qvlError, reason, row, col, Format(format, args));
  }
  int16_t QvlError() const { return FQvlError; }
  int16_t Reason() const { return FReason; }
  int32_t ErrorRow() const { return FErrorRow; }
  int32_t ErrorCol() const { return FErrorCol; }

private:
  int16_t FQvlError;
  int16_t FReason;
  int32_t FErrorRow;
  int32_t FErrorCol;
};

// A query was opened whose statement yields no result relation; the message is the SQL.
class ENoResultSet : public EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
};

// The link of a query to its master data source: the query is opened again whenever the
// master opens or closes, or moves to another record.
class TQueryDataLink : public TDetailDataLink {
public:
  explicit TQueryDataLink(TQvlDbQuery* query) : FQuery(query) {}
  TDataSet* GetDetailDataSet() const override;

protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void CheckBrowseMode() override;

private:
  TQvlDbQuery* FQuery;
};

// A parameter value as the flat interface takes it: text (or bytes) and its size, -1 for
// null.
struct TQvlParamValue {
  std::u16string Text;
  int32_t Size = -1;
};

class TQvlDbQuery : public TQvlDataSet {
public:
  explicit TQvlDbQuery(TComponent* owner = nullptr);
  ~TQvlDbQuery() override;

  // --- Properties ----------------------------------------------------------------------
  bool Local() const { return true; }
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool value) { FRequestLive = value; }
  bool RequestStable() const { return FRequestStable; }
  void SetRequestStable(bool value) { FRequestStable = value; }
  bool UniDirectional() const { return FUniDirectional; }
  void SetUniDirectional(bool value) { FUniDirectional = value; }
  TParams& Params() const { return *FParams; }
  int16_t StmtHandle() const { return FStmtHandle; }
  // The SQL text as lines. Changing the lines closes and unprepares the query and, with
  // ParamCheck, rebuilds Params from the text (values of same-named parameters kept).
  TStrings& SQL() const { return *FSQL; }
  void SetSQL(const TStrings& lines);
  // The SQL text as one string: what the engine receives.
  const std::string& SQLW() const { return FSQLW; }
  void SetSQLW(const std::string& text);
  // The SQL text with its parameter markers replaced by '?' (as parsed).
  const std::string& Text() const { return FText; }
  TDataSource* GetDataSource() const override { return FDataLink->DataSource(); }
  // A source whose dataset follows this query (directly or through its masters) raises.
  void SetDataSource(TDataSource* source);
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value) { FParamCheck = value; }
  bool Prepared() const { return FPrepared; }
  int32_t RowsAffected() const { return FRowsAffected; }
  // The cursor kind handed to the engine: 0 static, 1 key set, 2 live result.
  int16_t CursorKind() const { return !FRequestLive ? 0 : FRequestStable ? 1 : 2; }

  // --- Operations ----------------------------------------------------------------------
  void Prepare();
  void UnPrepare();
  // Runs a statement that returns no rows; the query must be closed.
  void ExecSQL();
  TParam* ParamByName(std::string_view name) const { return FParams->ParamByName(name); }
  virtual void CloseAndUnprepare();

  // How a parameter's value reaches the engine (text, bytes or null, with its size).
  static TQvlParamValue ParamValue(const TParam& param);

  // --- Provider support ----------------------------------------------------------------
  // Runs sql with its '?' markers bound, in order, to params (named P0, P1, ...); answers
  // the rows affected. The query's text, parameters and open state are restored.
  int PSExecuteStatement(const std::string& sql, TParams* params) override;
  TParams* PSGetParams() override { return FParams.get(); }
  void PSSetParams(TParams& params) override;
  std::string PSGetTableName() override;
  bool PSIsSQLBased() override { return true; }
  bool PSIsSQLSupported() override { return true; }
  std::string PSGetQuoteChar() override { return std::string(); }

protected:
  void OpenHandle() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool GetCanModify() const override { return FCanModifyResult && TQvlDataSet::GetCanModify(); }
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TQueryDataLink;
  void QueryChanged();
  void SetParamsFromMaster();
  void SetParamValues();
  void RaiseStatementError(int16_t code);
  void CheckStatementResult(int32_t code, const std::string& operation);
  void ReleaseStatement(int16_t& handle, bool prepared);
  void RefreshFromMaster();

  std::unique_ptr<TParams> FParams;
  std::unique_ptr<TStringList> FSQL;
  std::unique_ptr<TQueryDataLink> FDataLink;
  std::string FSQLW;
  std::string FText;
  int16_t FStmtHandle = 0;
  // The statement of a query opened without Prepare: kept while its result is read.
  int16_t FResultStmtHandle = 0;
  int32_t FRowsAffected = 0;
  bool FRequestLive = true;
  bool FRequestStable = false;
  bool FUniDirectional = false;
  bool FParamCheck = true;
  bool FPrepared = false;
  bool FSQLWChanging = false;
  bool FCanModifyResult = false;
};
