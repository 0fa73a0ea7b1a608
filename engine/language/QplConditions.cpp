/*
 * Compiles QuorvelPL source into a token stream, wraps it in a program and runs that program on
 * the current records, once for yes/no conditions and once for scalar calculations. Prepare picks
 * an environment, compiles, validates and stores the program; Evaluate or Calculate then hands it
 * to the interpreter with the expression's context, so a non-empty source must be prepared first.
 * Both classes share the engine selection in TQplEngines and the scope environment used when none
 * is handed in. The registration at the end chains these classes into the services' factories by
 * syntax.
 */
#include "QplConditions.h"

#include "QplCompiler.h"
#include "QplInterpreter.h"
#include "QplSystem.h"
#include "QvlColumnAccess.h"
#include "QvlServices.h"

// ---- environment over a column scope ---------------------------------------------------

TQplScopeEnvironment::TQplScopeEnvironment(const TQplLibrary* library, TQplContext* context)
    : TQplDbEnvironment(library, ContextCatalog(context)), FContext(context) {}

namespace {
// The language type a column is read as; none for columns the language cannot hold.
const TQvlDataType* ColumnLanguageType(TQvlRecordAccess* access, int16_t fieldNo) {
  const TQvlDataType* type = AccessorColumnType(access, fieldNo);
  return type ? TQvlDataType::GetQuorvelPLDataType(type->ColumnType()) : nullptr;
}
} // namespace

bool TQplScopeEnvironment::FindTableColumn(const std::string& name, TQvlRltnIdx& rltnIdx,
                                           int16_t& columnNo,
                                           const TQvlDataType*& resultType) const {
  TQvlRecordAccess* access = nullptr;
  int16_t position = 0;
  if (!FindContextColumn(FContext, name, access, position, columnNo)) return false;
  resultType = ColumnLanguageType(access, columnNo);
  rltnIdx = AccessorRltnIdx(access);
  // A column that exists but has no language type counts as not found. The outputs are already
  // overwritten by then, so callers may read them only after true.
  return resultType != nullptr;
}

// The name is resolved over the whole scope first and the relation compared afterwards: if it
// resolves to relation 2 while 3 was asked for, the result is false.
bool TQplScopeEnvironment::FindTableColumn(TQvlRltnIdx rltnIdx, const std::string& name,
                                           int16_t& columnNo,
                                           const TQvlDataType*& resultType) const {
  TQvlRltnIdx found = 0;
  return FindTableColumn(name, found, columnNo, resultType) && found == rltnIdx;
}

// ---- engines ---------------------------------------------------------------------------

TQplCompiler& TQplEngines::GetCompiler() {
  if (Compiler) return *Compiler;
  // A copy taken before this first use holds an empty pointer and makes its own compiler; one
  // taken later shares this one.
  if (!OwnCompiler) OwnCompiler = std::make_shared<TQplCompiler>();
  return *OwnCompiler;
}

TQplInterpreter& TQplEngines::GetInterpreter() {
  if (Interpreter) return *Interpreter;
  if (!OwnInterpreter) OwnInterpreter = std::make_shared<TQplInterpreter>();
  return *OwnInterpreter;
}

namespace {
// The environment the source compiles in: the one handed in, else one over the context.
TQplDbEnvironment* CompileEnvironment(const TQvlExpressionContext& context,
                                      std::unique_ptr<TQplScopeEnvironment>& own,
                                      TQvlPrepareOptions) {
  // An environment handed in is used as it is, without looking at the context. It must supply a
  // library, because Prepare dereferences it for validation.
  if (context.Environment()) return context.Environment();
  TQplContext* qplContext = context.Context();
  const TQplLibrary* library =
      qplContext && qplContext->QplLibrary() ? qplContext->QplLibrary() : &QplSystemLibrary();
  // The caller's member owns the new environment, which keeps the returned pointer valid after
  // this function; the one from an earlier Prepare is freed here.
  own = std::make_unique<TQplScopeEnvironment>(library, qplContext);
  // The relation numbers are copied, so they have to be set before Prepare; later changes reach
  // the compiler only through another Prepare.
  own->SetPrimaryRltnIdx(context.PrimaryRltnIdx());
  own->SetAvailableRltnIdxs(context.AvailableRltnIdxs());
  return own.get();
}

TQplContext* EvaluationContext(const TQvlExpressionContext& context, const std::string& source) {
  TQplContext* qplContext = context.Context();
  // With an environment handed in, compiling can succeed without a context, so its absence may
  // first show here, when the expression is run.
  if (!qplContext) throw EQvlEngine(7, {source});
  return qplContext;
}
} // namespace

// ---- conditions ------------------------------------------------------------------------

TQvlQplCondition::TQvlQplCondition(std::string source, TQplInterpreter* interpreter,
                                   TQplCompiler* compiler, TQplContext* context,
                                   TQplDbEnvironment* environment)
    : TQvlContextCondition(std::move(source), context, environment) {
  // Either pointer may be null; TQplEngines then makes its own on first use. Non-null ones are not
  // owned and must outlive this object and its copies.
  FEngines.Compiler = compiler;
  FEngines.Interpreter = interpreter;
}

TQvlQplCondition::TQvlQplCondition(std::string source, TQvlRelationFinder finder)
    : TQvlContextCondition(std::move(source), std::move(finder)) {}

// Tokens, program and own environment are not copied, so a copy with a non-empty source raises
// error 7 on Evaluate until it is prepared.
TQvlQplCondition::TQvlQplCondition(const TQvlQplCondition& source)
    : TQvlContextCondition(source), FEngines(source.FEngines) {}

// Defined here because destroying the program's unique_ptr needs the complete type, which the
// header only forward-declares.
TQvlQplCondition::~TQvlQplCondition() = default;

std::unique_ptr<TQvlCondition> TQvlQplCondition::Clone() const {
  // The copy constructor is private, so make_unique could not call it.
  return std::unique_ptr<TQvlCondition>(new TQvlQplCondition(*this));
}

void TQvlQplCondition::Prepare(TQplDbEnvironment* environment, TQplContext* context,
                               TQvlPrepareOptions options) {
  // This also drops a relation scope of the condition's own; columns are then read through the
  // given context.
  FExpressionContext.SetContext(context, environment);
  Prepare(options);
}

void TQvlQplCondition::Prepare(TQvlPrepareOptions options) {
  // Clearing first means that a failed compilation leaves no program of the previous source
  // behind.
  Unprepare();
  if (FSource.empty()) return;
  TQplDbEnvironment* environment = CompileEnvironment(FExpressionContext, FOwnEnvironment, options);
  TQvlRltnIdxSet used;
  std::string tokens =
      FEngines.GetCompiler().CompileBooleanExpression(0, FSource, environment, options, used);
  // Validation uses the library the source was compiled against and precedes the program, so an
  // exception here leaves FCode null.
  ValidateTokenStream(tokens, *environment->QplLibrary(), TQplStreamKind::Boolean);
  FCode = std::make_unique<TQPlProgram>(tokens);
  FTokens = std::move(tokens);
}

void TQvlQplCondition::Unprepare() {
  FTokens.clear();
  FCode.reset();
}

bool TQvlQplCondition::Evaluate(TQvlRltnIdxSet& rltnIdxs) {
  if (FSource.empty()) {
    ClearRltnIdxSet(rltnIdxs);
    return true;
  }
  // Reached when Prepare was not called, failed, or was undone by Unprepare.
  if (!FCode) throw EQvlEngine(7, {FSource});
  return FEngines.GetInterpreter().EvaluateBooleanExpression(
      *FCode, EvaluationContext(FExpressionContext, FSource));
}

// ---- calculations ----------------------------------------------------------------------

TQvlQplCalculation::TQvlQplCalculation(std::string source, TQplInterpreter* interpreter,
                                       TQplCompiler* compiler, TQplContext* context,
                                       TQplDbEnvironment* environment)
    : TQvlContextCalculation(std::move(source), context, environment) {
  FEngines.Compiler = compiler;
  FEngines.Interpreter = interpreter;
}

TQvlQplCalculation::TQvlQplCalculation(std::string source, TQvlRelationFinder finder)
    : TQvlContextCalculation(std::move(source), std::move(finder)) {}

TQvlQplCalculation::TQvlQplCalculation(const TQvlQplCalculation& source)
    : TQvlContextCalculation(source), FEngines(source.FEngines) {}

TQvlQplCalculation::~TQvlQplCalculation() = default;

std::unique_ptr<TQvlCalculation> TQvlQplCalculation::Clone() const {
  return std::unique_ptr<TQvlCalculation>(new TQvlQplCalculation(*this));
}

void TQvlQplCalculation::Prepare(TQvlPrepareOptions options, TQvlSqlVariableList*) {
  // Unlike a condition, an empty source has no shortcut here and goes to the compiler.
  Unprepare();
  TQplDbEnvironment* environment = CompileEnvironment(FExpressionContext, FOwnEnvironment, options);
  std::string tokens;
  const TQvlDataType* type = FEngines.GetCompiler().CompileScalarExpression(
      0, FSource, environment, nullptr, tokens, FUsedRelations);
  ValidateTokenStream(tokens, *environment->QplLibrary(), TQplStreamKind::Scalar);
  FCode = std::make_unique<TQPlProgram>(tokens);
  FTokens = std::move(tokens);
  FResultType = type;
}

// The result type and used relations stay as they were; the missing program alone makes Calculate
// refuse.
void TQvlQplCalculation::Unprepare() {
  FTokens.clear();
  FCode.reset();
}

// Compares text exactly and needs no preparation: "A+1" and "A + 1" differ, as does an SQL
// calculation with identical text. Contexts are not compared.
bool TQvlQplCalculation::IsSame(const TQvlCalculation& other) const {
  return dynamic_cast<const TQvlQplCalculation*>(&other) && other.Source() == FSource;
}

void TQvlQplCalculation::Calculate(TQvlDataValue& result) {
  // The type is checked too, since the interpreter is given it along with the result to fill.
  if (!FCode || !FResultType) throw EQvlEngine(7, {FSource});
  FEngines.GetInterpreter().EvaluateScalarExpression(
      *FCode, EvaluationContext(FExpressionContext, FSource), result, FResultType);
}

// ---- factories -------------------------------------------------------------------------

void RegisterQplExpressionFactories(TQvlServices& services, TQplContext* context,
                                    TQplDbEnvironment* environment,
                                    TQplInterpreter* interpreter, TQplCompiler* compiler) {
  // The present factories are copied before being replaced; the new ones capture these copies and
  // pass other syntaxes on to them. Reading them later would make a factory call itself.
  TQvlCalculationFactory previousCalculation = services.OnCreateCalculation;
  TQvlConditionFactory previousCondition = services.OnCreateCondition;
  const TQvlRelationFinder finder = SessionRelationFinder(services.SessionHdl());
  services.OnCreateCalculation =
      [=](TQvlExpressionSyntax kind,
          const std::string& source) -> std::unique_ptr<TQvlCalculation> {
    if (kind != tesQuorvelPL) {
      if (!previousCalculation) throw EQvlEngine(187, {"SQL expressions"});
      return previousCalculation(kind, source);
    }
    // The captured raw pointers must outlive the factory and what it creates. Without a context,
    // the environment, interpreter and compiler arguments are ignored.
    if (context)
      return std::make_unique<TQvlQplCalculation>(source, interpreter, compiler, context,
                                                  environment);
    return std::make_unique<TQvlQplCalculation>(source, finder);
  };
  services.OnCreateCondition = [=](TQvlExpressionSyntax kind,
                                   const std::string& source) -> std::unique_ptr<TQvlCondition> {
    // For example, an SQL request goes to the factory registered before this one, or raises error
    // 187 if there was none.
    if (kind != tesQuorvelPL) {
      if (!previousCondition) throw EQvlEngine(187, {"SQL conditions"});
      return previousCondition(kind, source);
    }
    if (context)
      return std::make_unique<TQvlQplCondition>(source, interpreter, compiler, context,
                                                environment);
    return std::make_unique<TQvlQplCondition>(source, finder);
  };
}
