// The engine's conditions and calculations written in QuorvelPL: a filter, a record
// search or a calculated column compiled into a token stream once when prepared, and run
// by the interpreter on the current records. They read columns as their SQL twins do:
// through the context handed in (a cursor's, a session's) or a relation scope of their own
// over the relations they are prepared for. They never reach files.
#pragma once

#include "QplDatabase.h"

#include <memory>
#include <string>

class TQplCompiler;
class TQplInterpreter;
class TQPlProgram;

// Where no catalog is at hand, the columns of the context's relations as the compiler's
// environment: plain or table-qualified names resolve through the column scope.
class TQplScopeEnvironment : public TQplDbEnvironment {
public:
  TQplScopeEnvironment(const TQplLibrary* library, TQplContext* context);
  bool FindTableColumn(TQvlRltnIdx rltnIdx, const std::string& name, int16_t& columnNo,
                       const TQvlDataType*& resultType) const override;
  bool FindTableColumn(const std::string& name, TQvlRltnIdx& rltnIdx, int16_t& columnNo,
                       const TQvlDataType*& resultType) const override;

private:
  TQplContext* FContext;
};

// The compiler and interpreter of a condition or calculation: the session's when given,
// else its own (made on first use, shared by its copies).
struct TQplEngines {
  TQplCompiler* Compiler = nullptr;
  TQplInterpreter* Interpreter = nullptr;
  std::shared_ptr<TQplCompiler> OwnCompiler;
  std::shared_ptr<TQplInterpreter> OwnInterpreter;
  TQplCompiler& GetCompiler();
  TQplInterpreter& GetInterpreter();
};

class TQvlQplCondition : public TQvlContextCondition {
public:
  TQvlQplCondition(std::string source, TQplInterpreter* interpreter, TQplCompiler* compiler,
                   TQplContext* context, TQplDbEnvironment* environment);
  TQvlQplCondition(std::string source, TQvlRelationFinder finder);
  ~TQvlQplCondition() override;

  TQvlExpressionSyntax GetSyntax() const override { return tesQuorvelPL; }
  // Source, environment, compiler and interpreter; the p-code too, yet the copy is
  // prepared again before it is evaluated (it receives its context then).
  std::unique_ptr<TQvlCondition> Clone() const override;
  using TQvlContextCondition::Prepare;
  // Compiles the source into p-code; an empty source selects every record.
  void Prepare(TQvlPrepareOptions options) override;
  void Prepare(TQplDbEnvironment* environment, TQplContext* context, TQvlPrepareOptions options);
  void Unprepare() override;
  using TQvlContextCondition::Evaluate;
  bool Evaluate(TQvlRltnIdxSet& rltnIdxs) override;
  // No index is chosen: every record is read and evaluated.
  int8_t FindBestIndexAndBounds(TQvlRltnIdx, uint8_t*, uint8_t*) override { return -1; }

  const std::string& Tokens() const { return FTokens; }

private:
  TQvlQplCondition(const TQvlQplCondition& source);

  TQplEngines FEngines;
  std::string FTokens;
  std::unique_ptr<TQPlProgram> FCode;
  std::unique_ptr<TQplScopeEnvironment> FOwnEnvironment;
};

class TQvlQplCalculation : public TQvlContextCalculation {
public:
  TQvlQplCalculation(std::string source, TQplInterpreter* interpreter, TQplCompiler* compiler,
                     TQplContext* context, TQplDbEnvironment* environment);
  TQvlQplCalculation(std::string source, TQvlRelationFinder finder);
  ~TQvlQplCalculation() override;

  TQvlExpressionSyntax GetKind() const override { return tesQuorvelPL; }
  // Source, context, compiler and interpreter; no p-code: the copy must be prepared.
  std::unique_ptr<TQvlCalculation> Clone() const override;
  using TQvlContextCalculation::Prepare;
  // Compiles the source; its type becomes the result type (unless one is forced).
  void Prepare(TQvlPrepareOptions options, TQvlSqlVariableList* variables) override;
  void Unprepare() override;
  // The same source text.
  bool IsSame(const TQvlCalculation& other) const override;
  using TQvlContextCalculation::Calculate;
  void Calculate(TQvlDataValue& result) override;

private:
  TQvlQplCalculation(const TQvlQplCalculation& source);

  TQplEngines FEngines;
  std::string FTokens;
  std::unique_ptr<TQPlProgram> FCode;
  std::unique_ptr<TQplScopeEnvironment> FOwnEnvironment;
};

// Registers the QuorvelPL condition and calculation factories with the services (the SQL
// ones registered after them keep serving the SQL syntax): over the given context,
// interpreter and compiler (a session's), or, without a context, each over its own scope
// of the session's relations with its own compiler and interpreter.
void RegisterQplExpressionFactories(TQvlServices& services, TQplContext* context = nullptr,
                                    TQplDbEnvironment* environment = nullptr,
                                    TQplInterpreter* interpreter = nullptr,
                                    TQplCompiler* compiler = nullptr);
