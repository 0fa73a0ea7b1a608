# The test cases that run for many seconds, with about how many each took on a busy machine.
# ctest starts the costliest first (their COST): a long case that happened to start last
# would run on alone at the end of a run, one core busy and the others waiting. A clean
# build folder has no record of earlier runs, so without this ctest would start them in the
# order it read them. Only the order matters, not the figures; a case not listed starts
# after these (or by ctest's own record, Testing/Temporary/CTestCostData.txt, once there is
# one).
set(ormidal_long_tests
  "QvlSqlCreateRaceTest.CreatorsAndADeleterOfTheParentMeetCleanly" 110
  "Trees/StorageCrashTest.FailingWritesLeaveAFlushedStateAndTheNextFlushCompletesIt/BPlusSmallCache" 121
  "Trees/StorageCrashTest.KilledWritersLeaveTheLastOrTheNextFlush/BPlusSmallCache" 81
  "Trees/StorageCrashTest.FailingWritesLeaveAFlushedStateAndTheNextFlushCompletesIt/BTree6SmallCache" 55
  "Trees/StorageCrashTest.KilledWritersLeaveTheLastOrTheNextFlush/BTree6SmallCache" 41
  "PictureFilesTest.PanoramasAndPicturesOfTwoHundredMegapixelsLoadWithinBoundedMemory" 50
  "DamagedFilesTest.DamagedStructuresNeverReadSilentlyWrong" 29
  "KillWriters.LiveWritersKeepTheirWritesAndTheFilesStaySound" 25
  "BackupRestoreTest.HostileArchivesChangeNothing" 28
  "Trees/StorageCrashTest.KilledWritersLeaveTheLastOrTheNextFlush/BTree3SmallCache" 22
  "RebuildIndexTest.KilledOrFailingRebuildLeavesSoundIndexes" 18
  "Trees/StorageCrashTest.FailingWritesLeaveAFlushedStateAndTheNextFlushCompletesIt/BTree3SmallCache" 16
  "StorageInContainerCrashTest.KilledWritersLeaveTheLastOrTheNextFlush" 15
  "Levels/CrashTest.KilledWriterLeavesTheLastFlushOrTheOneInProgress/Level5" 14
  "ConfigCounterTest.TwoUsersDrawingAtOnceNeverGetTheSameNumber" 13
  "TableMaintenanceTest.RepairOnRealTablesKeepsTheirRows" 13
  "Levels/CrashTest.KilledWriterLeavesTheLastFlushOrTheOneInProgress/Level6" 13
  "DatabaseArchiveKillTest.ARestoreKilledWhileRenamingIsFinishedAtTheNextStart" 11
  "StockStoreTest.AKilledStoreLeavesProductAndMovementsAsTheyWere" 9
  "PictureFilesTest.LargeScansAndPhotosLoadFittedWithinBoundedMemory" 9
  "TileMemoryTest.BuffersOfMixedSizesKeepTheirBytesAndBlocksLeaveWithTheirLastBuffer" 9
  "FilterBuilderTest.CountOfALargeFilteredTableIsExact" 8
  "DatabaseArchiveKillTest.AnUndoneRestorePutsTheReplacedFilesBack" 8
  "TransactionKillTest.EveryReopenShowsExactlyTheAnsweredSteps" 8
  "TableMaintenanceTest.ReindexRebuildsEveryIndexAndReportsEachStep" 8
  "DistributionTest.EveryWindowListsItsValuesAndHandsTheChosenOneToItsPie" 8
  "ProgramInstancesTest.TheSearchSortAndFinderItemsAreEnabled" 8
  "ProgramMenuTest.TheStockViewsNeedAProduct" 8
  "SearchFormTest.EveryMemberSearchesItsRegisterByItsKeyAndGivesTheOrderBack" 8
  "ProgramMenuTest.TheStrictAccountingAndAssetFormsShowTheirRows" 7
  "OsLocale.PlainTextsCompareAsTheCollatorOrdersThem" 7
  "BackupRestoreTest.ARestoreBringsTheArchivedDataBack" 7
  "OverviewTest.SettlementCountAmongManyRowsIsExact" 7
  "ChartFormsTest.TheInvoiceBarChartRedrawsInItsOwnWording" 7
  "CompoundCrashTest.AKilledWriterLeavesTheLastFlushOrTheOneInProgress" 6
  "BatchMoveCrash.AKillAtAnyChangeLeavesTheSourcesFirstRecordsWhole" 6
  "InvoicePickDeleteTest.ModificationOffersTheClaimOnlyForAnUnclaimedInvoiceDueLater" 6
  "OneFileFlushTest.KilledOrFailingWriterLeavesOneFlushWhole" 6
  "StartUpTest.AStartRacingARestoreLeavesItWhole" 6
  "TransactionKillTest.ATwoTableCommitKilledAnywhereIsAllOrNothing" 6
  "BackupRestoreTest.AnArchiveInflatingFarBeyondItsSizeIsRefused" 6
  "PictureFilesTest.ATwentyMegapixelPhotoLoads" 6
  "ProgramDatabaseTest.TheCheckReportsWhatDiffersFromTheSchema" 6
  "InvoicePickDeleteTest.ModificationRefusedHalfwayLeavesTheOldInvoiceAsItWas" 6
  "ImportCrash.AKillAtAnyChangeLeavesWholeRecordsOfAFirstPartOfTheFile" 6
  "FulltextCrashTest.KilledWriterLeavesAnIndexThatMatchesTheRecords" 6
  "BulkChangeCrash.AKillAtAnyChangeLeavesAFirstPartOfTheMarksDeleted" 6
  "DistributionTest.ATotalBeyond32BitsIsComparedAllTheSame" 6
  "WriteFaultTest.AKillAtAnyMomentLeavesTheOldOrTheNewRows" 6
  "FilterBuilderTest.RowsPreviewAndSetOnFiltersTheTable" 6
  "InvoiceStoreTest.HeadAndItemsAreWrittenTogetherAfterTheTotalsAreAgreed" 5
  "StockCancelTest.ThePickerCancelsOneMovementAfterAnother" 5
  "RateQueryTest.AStoredDayIsAskedAboutAndKeepsOneRow" 5
  "DataModule2Test.NoSettlementRowIsTouchedWithoutAShowingFormOrAChangedKey" 5
  "BackupRestoreTest.AFullDiskLeavesTheDatabaseAndTheEarlierArchive" 5
  "RateQueryTest.AFailedRequestStopsTheFetchAtThatCurrencyAndKeepsTheEarlierRates" 5
  "DifferentialTest.GeneratedStatementsAgreeWithSqlite" 5
  "DiaryTest.AnEntryAnotherUserHoldsIsNotOpened" 5
  "PartnerMaintenanceTest.TheTaxNumberAndBankAccountDialogsCheckBeforeTheyWrite" 5
  "ProgramDatabaseTest.MakesExactlyTheTableFilesAndTheReferenceRows" 5
  "StockFormTest.EachRefusedStoreNamesItsFaultAndWritesNothing" 5
  "DiaryTest.ClosingGivesBothTablesTheirFiltersBack" 5
  "ClaimEntryTest.TwoUsersStagingAtOnceSeeOnlyTheirOwnRows" 5
  "InvoicePickDeleteTest.ModificationResetStagesTheStoredInvoiceAgainKeepingTheItemInputs" 5
  "OverviewTest.SupplierClickShowsThePartnerOrSaysThereIsNone" 5
)

# Gives the listed cases among tests (the names a folder's test executable reported) their
# COST. Read by ctest after the folder's cases are known (cmake/Ormidal.cmake).
function(ormidal_long_test_costs tests)
  foreach(test IN LISTS tests)
    # A case with a named parameter carries the parameter's value after its name.
    string(REGEX REPLACE "  +#.*" "" name "${test}")
    list(FIND ormidal_long_tests "${name}" at)
    if(at GREATER -1)
      math(EXPR at "${at} + 1")
      list(GET ormidal_long_tests ${at} cost)
      set_tests_properties("${test}" PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()
