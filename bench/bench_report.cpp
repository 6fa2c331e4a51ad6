// The printed report: building its lines from large grids, and drawing lines onto a PDF printer.
#include "printing/PrinterLineChannel.h"
#include "report/ReportLines.h"
#include "timesheet/TextGridModel.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using timesheet::TextGridModel;

// The texts are matched to the fields of ReportCaptions by position, so their order matters.
const report::ReportCaptions Captions{
    QStringLiteral("Ведомость почасовой оплаты труда."),
    QStringLiteral("Тариф оплаты за 1 час (руб/час):"),
    QStringLiteral("Выборка записей: начало работы в субботу, или воскресенье (оплата по двойному тарифу):"),
};

// Row 0 holds the headings and the records start at row 1, hence the extra row. Apart from the
// number, the records are alike, so the cost per row hardly varies.
void fill(TextGridModel& grid, int records)
{
    grid.setGridRowCount(records + 1);
    const QStringList header{QStringLiteral("  №"),    QStringLiteral("  ФИО"),         QStringLiteral(" Начало"),
                             QStringLiteral(" Конец"), QStringLiteral(" Кол-во часов"), QStringLiteral(" Начислено")};
    // Indexes header by the grid's column count, so a new column needs a heading in the list
    // above.
    for (int col = 0; col < timesheet::GridColumnCount; ++col)
        grid.setCell(col, 0, header[col]);
    for (int r = 1; r <= records; ++r) {
        grid.setCell(0, r, QString::number(r));
        grid.setCell(1, r, QStringLiteral("Иванов Иван Иванович"));
        grid.setCell(2, r, QStringLiteral("19.12.2026 09:00:00"));
        grid.setCell(3, r, QStringLiteral("19.12.2026 17:30:00"));
        grid.setCell(4, r, QStringLiteral("8,50"));
        grid.setCell(5, r, QStringLiteral("102000"));
    }
}

void BM_ReportLines(benchmark::State& state)
{
    const int records = int(state.range(0));
    TextGridModel grid1(TextGridModel::Kind::Timesheet);
    TextGridModel grid2(TextGridModel::Kind::Selection);
    fill(grid1, records);
    // The selection is a seventh of the timesheet, rounded down: 142 rows for 1,000.
    fill(grid2, records / 7);
    for (auto _ : state) {
        const QStringList lines = report::reportLines(grid1, grid2, Captions, QStringLiteral("12000"));
        benchmark::DoNotOptimize(lines.constData());
    }
    // Counts records of both grids, 1,142 for an argument of 1,000; headings and captions are left
    // out.
    state.SetItemsProcessed(state.iterations() * (records + records / 7));
}
BENCHMARK(BM_ReportLines)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Lines per second onto a PDF printer, page breaks and the file write included.
void BM_PdfChannel(benchmark::State& state)
{
    const int lineCount = int(state.range(0));
    QTemporaryDir dir;
    const QString line =
        QStringLiteral("     1          Иванов Иван Иванович          19.12.2026 09:00:00          19.12.2026 17:30:00"
                       "          8,50          102000          ");
    // The copies share one string's data, so even 10,000 lines take little memory.
    const QStringList lines(lineCount, line);
    int pages = 0;
    for (auto _ : state) {
        // Made anew in each iteration, because the channel takes it over. Its format and file name
        // are set before the move, after which this pointer is empty.
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(QStringLiteral("bench.pdf")));
        printing::PrinterLineChannel channel(std::move(printer));
        channel.prepare(lines);
        channel.open();
        for (const QString& each : lines)
            channel.writeLine(each);
        // Inside the timed loop, so that finishing the PDF is measured as well.
        channel.close();
        pages = channel.pageCount();
    }
    state.counters["pages"] = pages;
    state.SetItemsProcessed(state.iterations() * lineCount);
}
BENCHMARK(BM_PdfChannel)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Choosing the font size: every line of the report measured before the job starts.
void BM_PdfChannelFitSize(benchmark::State& state)
{
    const int records = int(state.range(0));
    TextGridModel grid1(TextGridModel::Kind::Timesheet);
    TextGridModel grid2(TextGridModel::Kind::Selection);
    fill(grid1, records);
    fill(grid2, records / 7);
    // Built once outside the loop, which leaves the channel's own work to be timed.
    const QStringList lines = report::reportLines(grid1, grid2, Captions, QStringLiteral("12000"));
    QTemporaryDir dir;
    qreal size = 0;
    for (auto _ : state) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(QStringLiteral("bench.pdf")));
        printing::PrinterLineChannel channel(std::move(printer));
        channel.prepare(lines);
        channel.open();
        // Read between open and close, with no line written, so drawing stays out of the figure.
        size = channel.font().pointSizeF();
        channel.close();
    }
    state.counters["points"] = size;
    // Per line of the report rather than per record, as the lines are what is measured.
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_PdfChannelFitSize)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of BENCHMARK_MAIN because the fonts and the printer need a QGuiApplication
// that outlives the benchmarks.
int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin as it is
    // constructed. Offscreen needs no display; a platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // After the application, so that Qt has already taken its own options out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
