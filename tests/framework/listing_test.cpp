/*
 * Checks the listing that is built from an on-screen grid: which columns it keeps and where, when
 * the page turns to landscape, what the PDF shows and what goes to a spreadsheet. Most tests call
 * open() to fill a table and bind its query to the source, build a grid over that source and hand
 * it to CriaRelatorio(). They then inspect the report's bands in memory, or save a PDF and read it
 * back with pdfinfo and pdftotext. open() has to come before CriaRelatorio() where columns are
 * expected, because a grid without a dataset adds none. The report goes on using the query when it
 * prints, so the query must outlive it.
 */
#include <QBuffer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/listing.h"
#include "spreadsheet/sheet.h"
#include "support/demo_database.h"
#include "widgets/qt_printers.h"
#include "widgets/data_source.h"
#include "widgets/dataset_model.h"
#include "widgets/grid_view.h"

using namespace korva;
using framework::ReportItem;
using framework::TF_Listagem5;

namespace {

// On a timeout, a failed start or an exit code other than 0 the result is a marker such as
// "<pdfinfo failed>", which then shows up in the caller's failed comparison.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What pdfinfo says of a file: its page count and the size of its first page in points.
struct PdfInfo {
    int pages = 0;
    QString pageSize;
};

// Where a pattern finds nothing, as in the marker of a failed run, the page count is 0 and the
// size empty, so the caller's expectations fail.
PdfInfo pdfInfo(const QString &file)
{
    const QString out = run(QStringLiteral("pdfinfo"), {file});
    PdfInfo info;
    info.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out).captured(1).toInt();
    info.pageSize = QRegularExpression(QStringLiteral("Page size:\\s+(.*)")).match(out).captured(1).trimmed();
    return info;
}

// The same number as first and last page limits the text to that page. With -layout, texts printed
// side by side stay on one line, which the searches for a label followed by its value need.
QString pdfPageText(const QString &file, int page)
{
    const QString n = QString::number(page);
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-layout"), file, QStringLiteral("-")});
}

// A4 in points, worded as pdfinfo prints it, because the tests compare the whole string.
constexpr const char *kPortrait = "595 x 842 pts (A4)";
constexpr const char *kLandscape = "842 x 595 pts (A4)";

class Listing : public ::testing::Test {
protected:
    // Each member builds on one before it: the connection comes from the demo database and the
    // query runs on the connection. Destruction goes the other way, so the query goes before its
    // connection.
    test::DemoDatabase demo;
    std::unique_ptr<data::Connection> db = demo.connect("ANA.SILVA");
    data::Query query{*db};
    widgets::DataSource source;
    test::TempDir out;

    // Records numbered from 1: a name, a date and an amount for each.
    void open(int records)
    {
        // Creates the table, so a test can call open() only once.
        db->execute("CREATE TABLE KORVA_CST.LISTA_TESTE (CODIGO NUMBER, NOME VARCHAR2(40), INICIO DATE, VALOR NUMBER)");
        // The day is i % 28 + 1, which stays within 1 to 28: record 1 is dated 2 January, record
        // 28 the 1st. The amount is i * 1000 + 0.5, so record 3 has 3000.5. The tests work out
        // their expected values from the same formulas.
        for (int i = 1; i <= records; ++i)
            db->execute("INSERT INTO KORVA_CST.LISTA_TESTE VALUES (" + std::to_string(i) + ", 'Unidade São João " +
                        std::to_string(i) + "', '2024-01-" + (i % 28 + 1 < 10 ? "0" : "") +
                        std::to_string(i % 28 + 1) + "', " + std::to_string(i * 1000 + 0.5) + ")");
        query.sql().setText("SELECT CODIGO, NOME, INICIO, VALOR FROM KORVA_CST.LISTA_TESTE ORDER BY CODIGO");
        query.open();
        query.fieldByName("VALOR").setDisplayFormat("#,##0.00");
        source.setDataSet(&query);
    }

    // A table view over the records with one column per width, on the four fields in turn.
    std::unique_ptr<widgets::GridView> tableView(const std::vector<int> &widths)
    {
        // Columns count from 0 and the fields repeat after four, so column 4 shows CODIGO again
        // and column 5 NOME.
        static const char *fields[] = {"CODIGO", "NOME", "INICIO", "VALOR"};
        auto view = std::make_unique<widgets::GridView>();
        view->setDataSource(&source);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const QString n = QString::number(i);
            view->addColumn("col" + n, QString::fromLatin1(fields[i % 4]), "Coluna " + n)->setWidth(widths[i]);
        }
        return view;
    }

    // The name is used as given, with or without an ending. A failed save is reported with EXPECT,
    // as Google Test's fatal assertions need a function that returns void.
    QString savePdf(TF_Listagem5 &listing, const char *name)
    {
        const QString file = QString::fromStdString((out.path() / name).string());
        EXPECT_TRUE(framework::saveReportAsPdf(listing, file));
        return file;
    }
};

// The printed columns, as the header band holds them; the detail band must hold the same.
struct PrintedColumn {
    QString caption;
    int left;
    int width;
    Qt::Alignment alignment;
    bool operator==(const PrintedColumn &) const = default;
};

// Reads the columns back from the header band and, on the way, checks that each detail text lies
// exactly under its label. If the bands differ in length, that is reported and the loop stops at
// the shorter one.
std::vector<PrintedColumn> printedColumns(const TF_Listagem5 &listing)
{
    std::vector<PrintedColumn> columns;
    const auto &labels = listing.ColumnHeaderBand1->items();
    const auto &texts = listing.DetailBand1->items();
    EXPECT_EQ(labels.size(), texts.size());
    for (std::size_t i = 0; i < labels.size() && i < texts.size(); ++i) {
        const ReportItem *l = labels[i];
        const ReportItem *t = texts[i];
        EXPECT_EQ(t->kind(), ReportItem::Kind::FieldText);
        EXPECT_EQ(std::tie(t->left, t->width), std::tie(l->left, l->width)) << l->caption.toStdString();
        EXPECT_EQ(t->alignment, l->alignment) << l->caption.toStdString();
        EXPECT_TRUE(l->font.bold());
        columns.push_back({l->caption, l->left, l->width, l->alignment});
    }
    return columns;
}

// Google Test finds this by argument-dependent lookup, so it has to stay in PrintedColumn's
// namespace; without it a failed comparison would print the columns as raw bytes.
void PrintTo(const PrintedColumn &c, std::ostream *os)
{
    *os << '{' << c.caption.toStdString() << " @" << c.left << " w" << c.width << " a" << int(c.alignment) << '}';
}

}  // namespace

TEST_F(Listing, ColumnsArePlacedTurningThePageOnceAndLeavingOutWhatFitsNowhere)
{
    open(3);
    // Portrait bands are 718 pixels wide, landscape ones 1046; columns start at 4, 10 apart.
    struct Case {
        const char *what;
        std::vector<int> widths;
        bool landscape;
        std::vector<std::pair<int, int>> kept;  // column number, left
    };
    // A column fits when left + width is at most the band's width: 4 + 714 = 718 stays in
    // portrait, 715 turns the page. For 300, 300, 300, 100 the third would end at 924, so the page
    // turns, and the fourth ends at 934 + 100 = 1034, within 1046. For 400, 400, 400, 100 the
    // third would end at 1224 even in landscape; it is dropped and the fourth takes its place at
    // 824. In the same way 728 + 318 = 1046 just fits.
    const Case cases[] = {
        {"all fit in portrait", {100, 200, 150}, false, {{0, 4}, {1, 114}, {2, 324}}},
        {"right edge on the band's edge", {714}, false, {{0, 4}}},
        {"one pixel beyond turns the page", {715}, true, {{0, 4}}},
        {"after turning, later columns still fit", {300, 300, 300, 100}, true, {{0, 4}, {1, 314}, {2, 624}, {3, 934}}},
        {"a column too wide for landscape is left out, a narrower one follows the last kept",
         {400, 400, 400, 100}, true, {{0, 4}, {1, 414}, {3, 824}}},
        {"up to the landscape edge", {714, 318}, true, {{0, 4}, {1, 728}}},
        {"one pixel beyond the landscape edge", {714, 319}, true, {{0, 4}}},
        {"a first column wider than landscape still turns the page", {1100, 50}, true, {{1, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto view = tableView(c.widths);
        TF_Listagem5 listing;
        listing.CriaRelatorio(view.get());

        std::vector<PrintedColumn> expected;
        // Kept columns retain the width they have in the grid, never shrunk to fit. From a table
        // view all are right-aligned, names and dates included.
        for (const auto &[column, left] : c.kept)
            expected.push_back({"Coluna " + QString::number(column), left, c.widths[static_cast<std::size_t>(column)],
                                Qt::AlignRight});
        EXPECT_EQ(printedColumns(listing), expected);
        EXPECT_EQ(listing.orientation(), c.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        EXPECT_EQ(listing.bandWidth(), c.landscape ? 1046 : 718);

        // 1046 - 718 = 328: the items on the right of the header move by what the band gains, so
        // their distance from its right edge stays the same.
        const int shift = c.landscape ? 328 : 0;
        EXPECT_EQ(listing.QRLabel5->left, 393 + shift);
        EXPECT_EQ(listing.QRSysData1->left, 451 + shift);
        EXPECT_EQ(listing.QRLabel6->left, 624 + shift);
        EXPECT_EQ(listing.QRSysData2->left, shift);
        EXPECT_TRUE(listing.QRSysData2->alignToBand) << "the page number stays at the band's right edge";
    }
}

TEST_F(Listing, EachKindOfGridPrintsItsOwnColumnsAndAlignments)
{
    open(3);
    using Builder = std::function<void(TF_Listagem5 &)>;
    const Qt::Alignment R = Qt::AlignRight, L = Qt::AlignLeft;
    struct Case {
        const char *kind;
        Builder build;
        std::vector<PrintedColumn> expected;
    };
    // Each grid shows code, name, start date and a hidden amount.
    const auto gridView = [this](bool banded) {
        // The builder runs after this call has returned, hence the copy of `banded`. The view
        // lives only while the builder runs, so what is checked afterwards must not depend on the
        // grid any more, only on the dataset.
        return [this, banded](TF_Listagem5 &listing) {
            widgets::GridView view;
            view.setDataSource(&source);
            if (banded) view.addBand("Período");
            view.addColumn("cCodigo", "CODIGO", "Código")->setWidth(60);
            view.addColumn("cNome", "NOME", "Nome")->setWidth(200);
            view.addColumn("cInicio", "INICIO", "Início")->setWidth(80);
            widgets::GridColumn *valor = view.addColumn("cValor", "VALOR", "Valor");
            valor->setWidth(90);
            // Hiding matters only in the banded view: there the column is left out, while the
            // plain table view still prints it, 90 wide.
            valor->setVisible(false);
            listing.CriaRelatorio(&view);
        };
    };
    // The lefts follow from the widths and the gap of 10: 4, then 4 + 60 + 10 = 74, 74 + 200 + 10
    // = 284 and 284 + 80 + 10 = 374. Only the plain grid aligns by the field, numbers to the
    // right, text and dates to the left.
    const Case cases[] = {
        {"plain grid",
         [this](TF_Listagem5 &listing) {
             widgets::DatasetModel model;
             model.setDataSource(&source);
             for (const char *f : {"CODIGO", "NOME", "INICIO", "VALOR"}) {
                 widgets::ColumnSpec spec;
                 spec.fieldName = QString::fromLatin1(f);
                 model.addColumn(spec);
             }
             QTableView grid;
             grid.setModel(&model);
             // The hidden column gets no width of its own below, so the 70 expected for it comes
             // from here.
             grid.horizontalHeader()->setDefaultSectionSize(70);
             grid.setColumnWidth(0, 60);
             grid.setColumnWidth(1, 200);
             grid.setColumnWidth(2, 80);
             grid.hideColumn(3);
             listing.CriaRelatorio(&grid);
         },
         // Titled by the field; the hidden column prints at the grid's default width.
         {{"CODIGO", 4, 60, R}, {"NOME", 74, 200, L}, {"INICIO", 284, 80, L}, {"VALOR", 374, 70, R}}},
        {"table view", gridView(false),
         {{"Código", 4, 60, R}, {"Nome", 74, 200, R}, {"Início", 284, 80, R}, {"Valor", 374, 90, R}}},
        {"banded view", gridView(true), {{"Código", 4, 60, R}, {"Nome", 74, 200, R}, {"Início", 284, 80, R}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        TF_Listagem5 listing;
        c.build(listing);
        EXPECT_EQ(printedColumns(listing), c.expected);
        EXPECT_EQ(listing.dataSet(), &query);
        const auto &texts = listing.DetailBand1->items();
        // Stops the test before texts[1] is read from a band that is too short.
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[1]->fieldName, "NOME");
    }
}

TEST_F(Listing, PrintsOnA4InTheOrientationChosenWithEveryRecordAndPage)
{
    // 120 records make 54 + 54 + 12 on three portrait pages, and 35 + 35 + 35 + 15 on four
    // landscape ones.
    open(120);
    struct Case {
        const char *what;
        std::vector<int> widths;
        const char *pageSize;
        int pages;  // 54 records a page in portrait, 35 in landscape
        QStringList shown;
        QStringList leftOut;
    };
    // The first four columns end at 404 + 110 = 514. In the second case the 600 wide one would
    // start at 524 and end at 1124, which turns the page and still doesn't fit; the 300 wide one
    // then takes 524 and ends at 824.
    const Case cases[] = {
        {"portrait", {60, 220, 90, 110}, kPortrait, 3, {"Coluna 0", "Coluna 1", "Coluna 2", "Coluna 3"}, {}},
        {"landscape, a column left out", {60, 220, 90, 110, 600, 300}, kLandscape, 4,
         {"Coluna 0", "Coluna 1", "Coluna 2", "Coluna 3", "Coluna 5"}, {"Coluna 4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto view = tableView(c.widths);
        TF_Listagem5 listing;
        listing.CriaRelatorio(view.get());
        listing.QRLabel1->caption = QStringLiteral("Listagem Parâmetros Custeio");
        const QString file = savePdf(listing, c.what);

        const PdfInfo info = pdfInfo(file);
        EXPECT_EQ(info.pageSize, QString::fromLatin1(c.pageSize));
        EXPECT_EQ(info.pages, c.pages);
        // This compares pointers, not text, so a case has to use the constant kPortrait itself and
        // not a literal with the same words.
        const int perPage = c.pageSize == kPortrait ? 54 : 35;
        for (int page = 1; page <= c.pages; ++page) {
            SCOPED_TRACE(page);
            const QString text = pdfPageText(file, page);
            EXPECT_TRUE(text.contains("Listagem Parâmetros Custeio")) << text.toStdString();
            EXPECT_TRUE(text.contains("KORVA - Sistemas Corporativos")) << text.toStdString();
            EXPECT_TRUE(text.contains(QRegularExpression("Emissão:\\s*\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d")));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Página:\\s*%1\\b").arg(page))))
                << text.toStdString();
            for (const QString &caption : c.shown) EXPECT_TRUE(text.contains(caption)) << caption.toStdString();
            for (const QString &caption : c.leftOut) EXPECT_FALSE(text.contains(caption)) << caption.toStdString();
            // The first and the last record of the page, formatted as the user reads them.
            const int first = (page - 1) * perPage + 1;
            // The last page may be short: page 3 in portrait runs from 109 to 120, not to 162.
            const int last = std::min(page * perPage, 120);
            for (int record : {first, last}) {
                const QString name = QStringLiteral("Unidade São João %1").arg(record);
                EXPECT_TRUE(text.contains(name)) << name.toStdString();
                // The amount follows the user's locale, as two decimals with that locale's
                // separators.
                EXPECT_TRUE(text.contains(QLocale().toString(record * 1000 + 0.5, 'f', 2)));
                EXPECT_TRUE(text.contains(QStringLiteral("%1/01/2024").arg(record % 28 + 1, 2, 10, QChar('0'))));
            }
            // The next record belongs to the following page. The space after the number makes it
            // match whole, not as the start of a longer one.
            EXPECT_FALSE(text.contains(QStringLiteral("Unidade São João %1 ").arg(last + 1)));
        }
    }
}

TEST_F(Listing, AnEmptyDatasetPrintsHeaderAndFooterOnly)
{
    open(0);
    auto view = tableView({60, 220});
    TF_Listagem5 listing;
    listing.CriaRelatorio(view.get());
    const QString file = savePdf(listing, "empty.pdf");
    EXPECT_EQ(pdfInfo(file).pages, 1);
    const QString text = pdfPageText(file, 1);
    EXPECT_TRUE(text.contains("Coluna 1"));
    EXPECT_TRUE(text.contains(QRegularExpression("Página:\\s+1")));

    // A dataset closed after the listing was built prints the same way.
    query.close();
    // Uses the same listing again: its columns were fixed when it was built, and without an open
    // dataset there are no records to print.
    EXPECT_EQ(pdfInfo(savePdf(listing, "closed.pdf")).pages, 1);
}

// What the listing prints goes to a spreadsheet as it is: its columns (not
// the one left off the page) and every record, numbers and dates as such.
TEST_F(Listing, ExportsTheColumnsAndRecordsItPrints)
{
    open(3);
    // The widths of the landscape case above, where column 4 fits on no page.
    auto view = tableView({60, 220, 90, 110, 600, 300});
    TF_Listagem5 listing;
    listing.CriaRelatorio(view.get());
    const std::string file = (out.path() / "listagem.xlsx").string();
    widgets::writeTableFile(QString::fromStdString(file), listing.documentName(), listing.table());
    const spreadsheet::Sheet s = spreadsheet::readFirstSheet(file);
    // One row of captions and three records. Rows and columns of the sheet count from 1, so record
    // 1 is in row 2.
    ASSERT_EQ(s.rowCount(), 4);
    ASSERT_EQ(s.columnCount(), 5);
    EXPECT_EQ(s.cell(1, 4).text, "Coluna 3");
    EXPECT_EQ(s.cell(1, 5).text, "Coluna 5") << "Coluna 4 is on no page";
    EXPECT_EQ(s.cell(2, 1).kind, spreadsheet::CellKind::Number);
    EXPECT_EQ(s.cell(2, 1).number, 1);
    EXPECT_EQ(s.cell(2, 2).text, "Unidade São João 1");
    EXPECT_EQ(s.cell(2, 3).kind, spreadsheet::CellKind::Number);
    // A date is stored as a number of days, which has to equal DateTime's own count. Record 1 is
    // dated 2 January.
    EXPECT_EQ(s.cell(2, 3).number, data::DateTime::fromDate(2024, 1, 2).days);
    EXPECT_EQ(s.cell(4, 4).number, 3000.5);
    EXPECT_EQ(s.cell(4, 5).text, "Unidade São João 3");
}

TEST_F(Listing, AGridWithoutADatasetAddsNoColumns)
{
    // open() isn't called: the view has a column but no data source, and the table below has no
    // model. The same listing takes both in turn and has to stay as it was, in portrait.
    widgets::GridView view;
    view.addColumn("c", "CODIGO", "Código");
    TF_Listagem5 listing;
    listing.CriaRelatorio(&view);
    QTableView grid;
    listing.CriaRelatorio(&grid);
    EXPECT_TRUE(listing.ColumnHeaderBand1->items().empty());
    EXPECT_TRUE(listing.DetailBand1->items().empty());
    EXPECT_EQ(listing.dataSet(), nullptr);
    EXPECT_EQ(listing.orientation(), QPageLayout::Portrait);
}

TEST_F(Listing, TheLogoIsReadOncePerReport)
{
    // Stores a one-colour PNG as the company's logo. PNG loses nothing, so a single pixel read
    // back from the report tells exactly which logo was loaded.
    const auto setLogo = [this](double company, QColor colour) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        data::Query q(*db);
        q.sql().setText("UPDATE KORVA_FIS.EMPRESA SET LOGOTIPO = :logo WHERE CODIGO_EMPRESA = :empresa");
        q.param("logo").setValue(data::Value(data::Blob(png.begin(), png.end())));
        q.param("empresa").setFloat(company);
        q.execute();
    };
    const auto setCompany = [this](double code) {
        data::Query q(*db);
        q.sql().setText(db->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":empresa"));
        q.param("empresa").setFloat(code);
        q.execute();
    };
    const auto colour = [](const ReportItem *image) { return image->picture.toImage().pixelColor(0, 0); };
    // The report prints the logo of the session's company, so the company is chosen before
    // anything is saved.
    setCompany(1);
    setLogo(1, Qt::red);

    TF_Listagem5 listing;
    EXPECT_TRUE(listing.QRImage1->picture.isNull()) << "nothing is read before printing";
    savePdf(listing, "first.pdf");
    EXPECT_EQ(colour(listing.QRImage1), QColor(Qt::red));
    // The stored logo changes between two printings of one report: that report keeps the red one
    // it has already read, and only a new report picks up the blue.
    setLogo(1, Qt::blue);
    savePdf(listing, "again.pdf");
    EXPECT_EQ(colour(listing.QRImage1), QColor(Qt::red)) << "printed again with the logo read first";

    TF_Listagem5 next;
    savePdf(next, "next.pdf");
    EXPECT_EQ(colour(next.QRImage1), QColor(Qt::blue));

    TF_Listagem5 disabled;
    // A disabled image is not read at all, so its tag stays 0.
    disabled.QRImage1->enabled = false;
    savePdf(disabled, "disabled.pdf");
    EXPECT_TRUE(disabled.QRImage1->picture.isNull());
    EXPECT_EQ(disabled.QRImage1->tag, 0);

    setCompany(12);  // a company without a logo
    TF_Listagem5 none;
    savePdf(none, "none.pdf");
    EXPECT_TRUE(none.QRImage1->picture.isNull());
    // The tag turns 1 even though no logo was found. The picture is null here and in the disabled
    // case alike, so only the tag tells a lookup without result from none at all.
    EXPECT_EQ(none.QRImage1->tag, 1);
}
