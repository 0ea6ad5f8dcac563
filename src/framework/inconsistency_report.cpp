/*
 * Shows the recorded posting inconsistencies in a grid window and paints the same rows as a paged
 * A4 list. One query, owned by the window, feeds both: the grid through a data source, the report
 * through a plain pointer from which it reads rows by index. Painting works in millimetres through
 * a small helper, so a printer and a PDF file share one routine. The window works out company and
 * period when it is built and hands them over in BeforePrint, ahead of the first page. The
 * function at the end rereads the query and opens the window only when there are rows.
 */
#include "framework/inconsistency_report.h"

#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"

namespace korva::framework {

namespace {

// Band heights in millimetres.
constexpr double kHeaderHeight = 38.1;
// The least height of a detail band, kept even when the description is empty or its single line is
// lower than this.
constexpr double kDetailHeight = 3.7;
// Room reserved at the foot of the page: the footer text starts 0.8 mm below its rule in a box 4
// mm high, so it ends at 4.8 mm.
constexpr double kFooterHeight = 5.0;
constexpr double kLineWidth = 202.1;

// A null date prints as nothing; otherwise the time of day is dropped before formatting.
QString dateText(const data::Value &v)
{
    if (v.isNull()) return {};
    return widgets::formatDateTime(v.toDateTime().date());
}

// Paints in millimetres from the top left corner of the printable area.
class Page {
public:
    // The scale is read from the device here, so its resolution must be set before a Page is made.
    // At 300 dots per inch k_ is 300 / 25.4, about 11.81, and 10 mm become about 118 device units.
    Page(QPainter &painter, const QPaintDevice &device)
        : p_(painter), k_(device.logicalDpiX() / 25.4), device_(&device)
    {
    }

    double px(double mm) const { return mm * k_; }
    QFont font(double points, bool bold = false) const
    {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }
    void text(double left, double top, double width, double height, const QString &s, Qt::Alignment align,
              const QFont &f)
    {
        p_.setFont(f);
        p_.drawText(QRectF(px(left), px(top), px(width), px(height)), static_cast<int>(align | Qt::AlignTop), s);
    }
    void line(double left, double top, double width)
    {
        // The width is given in device units, about 3 dots at 300 dpi, so a rule is equally thick
        // on a printer and in a PDF.
        p_.setPen(QPen(Qt::black, px(0.25)));
        p_.drawLine(QPointF(px(left), px(top)), QPointF(px(left + width), px(top)));
    }
    // Line height of a font, in millimetres.
    double lineHeight(const QFont &f) const { return QFontMetricsF(f, device_).lineSpacing() / k_; }
    // The lines of a text wrapped to a width, at word boundaries where there are any.
    QStringList wrap(const QString &text, const QFont &f, double width) const
    {
        QStringList lines;
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QString normalized = text;
        normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        for (const QString &paragraph : normalized.split(QLatin1Char('\n'))) {
            // A blank line inside the text stays as an empty entry and takes up one line height in
            // the band.
            if (paragraph.isEmpty()) {
                lines << QString();
                continue;
            }
            // Measured with the metrics of the paint device, not of the screen; otherwise a line
            // that fits here could be too wide when painted.
            QTextLayout layout(paragraph, f, const_cast<QPaintDevice *>(device_));
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                l.setLineWidth(px(width));
                // The space at which a line breaks still belongs to that line, hence the trimming.
                lines << paragraph.mid(l.textStart(), l.textLength()).trimmed();
            }
            layout.endLayout();
        }
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        // With the blank tail gone, "A\r\n\r\nB\r\n" gives three entries: A, an empty one and B.
        // An empty description gives an empty list, which print() must cope with.
        return lines;
    }

private:
    QPainter &p_;
    double k_;
    const QPaintDevice *device_;
};

// Field positions, looked up once by name so that the loop over the rows can read by index.
struct Columns {
    int empresa, data, chave, especie, documento, descricao;
};

int column(data::Query &q, const char *name)
{
    return q.fieldByName(name).index();
}

}  // namespace

// ---------------------------------------------------------------- PostingReport

QPageLayout PostingReport::pageLayout()
{
    // The margins are left, top, right, bottom, so the wide one is at the foot. They leave 197.3
    // mm by 271.6 mm of an A4 sheet to paint on.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(6.35, 6.35, 6.35, 19.05),
                       QPageLayout::Millimeter);
}

// Breaks the pages by hand: y is the next free position in millimetres, and startPage() draws
// header and footer together and returns where the details begin. The limits come from
// pageLayout() and not from the device, so the device must already have that layout, as both
// callers below see to.
int PostingReport::print(QPagedPaintDevice &device)
{
    // Has to come before startPage(), which reads pplbEmpresa and pplbPeriodo.
    if (BeforePrint) BeforePrint();
    QPainter painter(&device);
    Page page(painter, device);
    const double area = pageLayout().paintRect(QPageLayout::Millimeter).height();
    // 271.6 - 5.0 puts the lowest point a detail may reach at 266.6 mm; counted from the header's
    // 38.1 mm, a page has 228.5 mm for rows.
    const double detailLimit = area - kFooterHeight;
    const QFont title = page.font(12, true);
    const QFont label = page.font(8);
    const QFont body = page.font(8);
    const double lineH = page.lineHeight(body);
    const QString issued = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));

    int pages = 0;
    auto startPage = [&] {
        // The painter already stands on the device's first page, so a new one is requested only
        // from the second page on.
        if (pages > 0) device.newPage();
        ++pages;
        page.text(99.7, 11.4, 97.1, 7, QStringLiteral("Relação Inconsistências Contabilização"), Qt::AlignRight,
                  title);
        page.line(0.3, 18.3, kLineWidth);
        page.text(0.8, 20.6, 14.0, 4, QStringLiteral("Empresa:"), Qt::AlignLeft, label);
        page.text(15.6, 20.6, 113.2, 4, pplbEmpresa, Qt::AlignLeft, body);
        page.text(2.1, 25.4, 12.7, 4, QStringLiteral("Período:"), Qt::AlignLeft, label);
        page.text(15.6, 25.4, 67.7, 4, pplbPeriodo, Qt::AlignLeft, body);
        page.line(0, 32.8, kLineWidth);
        const struct {
            double left;
            const char *caption;
        } captions[] = {{0.8, "Empresa"}, {13.2, "Data"},       {40.2, "Chave"},
                        {49.5, "Espécie"}, {86.5, "Documento"}, {108.0, "Descrição"}};
        for (const auto &c : captions) page.text(c.left, 33.3, 25, 4, QString::fromUtf8(c.caption), Qt::AlignLeft, label);
        page.line(0, 37.3, kLineWidth);

        const double footer = area - kFooterHeight;
        page.line(0, footer, kLineWidth);
        page.text(0, footer + 0.8, 52.7, 4, QStringLiteral("Korva - Sistemas Corporativos - RB"), Qt::AlignLeft, body);
        page.text(138.4, footer + 0.8, 14.0, 4, QStringLiteral("Emissão:"), Qt::AlignLeft, body);
        page.text(153.7, footer + 0.8, 16.4, 4, issued, Qt::AlignLeft, body);
        page.text(178.9, footer + 0.8, 7.4, 4, QStringLiteral("Pag.:"), Qt::AlignLeft, body);
        // A page number wider than its box grows to the left, as right-aligned text does.
        page.text(195.0 - 10, footer + 0.8, 1.9 + 10, 4, QString::number(pages), Qt::AlignRight, body);
        return kHeaderHeight;
    };

    double y = startPage();
    data::Query *q = pipeline_;
    // A null or closed query still yields one page with header and footer, and so does an open
    // query without rows.
    if (!q || !q->isOpen()) return pages;
    const Columns c{column(*q, "CODIGO_EMPRESA"), column(*q, "DATA"),      column(*q, "CHAVE"),
                    column(*q, "ESPECIE"),        column(*q, "DOCUMENTO"), column(*q, "DESCRICAO_ERRO")};
    const double fullPage = detailLimit - kHeaderHeight;

    for (int row = 0; row < q->recordCount(); ++row) {
        const QString description = QString::fromStdString(q->valueAt(row, c.descricao).toText());
        // The wrap width must equal the width of the box the lines are painted in below. Starting
        // at 108.0 mm, the column ends at 193.5 mm.
        const QStringList lines = page.wrap(description, body, 85.5);
        const double needed = std::max(kDetailHeight, lines.size() * lineH);
        // A band that fits on a page of its own is not split; a longer one runs on.
        if (y + needed > detailLimit && needed <= fullPage && y > kHeaderHeight) y = startPage();

        const int total = static_cast<int>(lines.size());
        int first = 0;
        bool fieldsDrawn = false;
        // Each turn paints the lines the page still has room for and carries the rest to a new
        // page. With a line height of 3.2 mm, say, a fresh page holds floor(228.5 / 3.2) = 71
        // lines, so 100 lines starting at the top are split into 71 and 29.
        for (;;) {
            // The row's short fields are drawn once, beside the first piece of the description,
            // and need the minimum height. This test matters for an overlong band that starts
            // close to the footer.
            if (!fieldsDrawn && y + kDetailHeight > detailLimit) {
                y = startPage();
                continue;
            }
            // The small addend keeps a band that fits exactly from losing its last line when the
            // division comes out just under a whole number.
            const int room = static_cast<int>(std::floor((detailLimit - y) / lineH + 1e-6));
            const int n = std::clamp(total - first, 0, std::max(room, 0));
            if (!fieldsDrawn) {
                page.text(0.5, y, 11.1, kDetailHeight, widgets::displayText(q->valueAt(row, c.empresa)),
                          Qt::AlignRight, body);
                page.text(13.2, y, 16.9, kDetailHeight, dateText(q->valueAt(row, c.data)), Qt::AlignLeft, body);
                page.text(31.0, y, 17.5, kDetailHeight, widgets::displayText(q->valueAt(row, c.chave)),
                          Qt::AlignRight, body);
                page.text(49.2, y, 36.0, kDetailHeight, QString::fromStdString(q->valueAt(row, c.especie).toText()),
                          Qt::AlignLeft, body);
                page.text(86.5, y, 20.6, kDetailHeight,
                          QString::fromStdString(q->valueAt(row, c.documento).toText()), Qt::AlignLeft, body);
            }
            for (int i = 0; i < n; ++i)
                page.text(108.0, y + i * lineH, 85.5, lineH, lines[first + i], Qt::AlignLeft, body);
            // The first piece takes at least the minimum height, matching the calculation of
            // needed. A continuation holds only text and takes just the height of its lines.
            y += std::max(fieldsDrawn ? 0.0 : kDetailHeight, n * lineH);
            fieldsDrawn = true;
            first += n;
            if (first >= total) break;
            y = startPage();
        }
    }
    return pages;
}

int PostingReport::print(QPrinter &printer)
{
    printer.setPageLayout(pageLayout());
    // The cast selects the overload that paints; without it this method would call itself forever.
    return print(static_cast<QPagedPaintDevice &>(printer));
}

int PostingReport::printToPdf(const QString &file)
{
    QPdfWriter pdf(file);
    pdf.setPageLayout(pageLayout());
    // Must precede print(), which takes the scale and the font metrics from the device.
    pdf.setResolution(300);
    pdf.setTitle(QStringLiteral("Relação Inconsistências Contabilização"));
    return print(pdf);
}

// ---------------------------------------------------------------- the window

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *owner)
    : TF_Single_Form5(owner)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(760, 420);

    ToolBar1->addSeparator();
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"), toolIcon(ToolIcon::Print));
    connect(B_Imprime, &QToolButton::clicked, this, widgets::guard([this] { B_ImprimeClick(); }));

    query_ = std::make_unique<data::Query>(session::dataBase());
    Q_Inconsistencia = query_.get();
    Q_Inconsistencia->objectName = "Q_Inconsistencia";
    // The grid shows the 250-character excerpt under the alias descricao, while the report reads
    // the whole descricao_erro that i.* brings along.
    Q_Inconsistencia->sql().add("select i.*, substr(i.descricao_erro, 1, 250) descricao from "
                                "korva_fis.inconsistencia_contabilizacao i order by i.data, i.especie");
    DS_Inconsistencia = new widgets::DataSource(this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    DS_Inconsistencia->setDataSet(Q_Inconsistencia);

    cxGrid1 = new widgets::Grid(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = cxGrid1->view();
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setDataSource(DS_Inconsistencia);
    cxGrid1DBTableView1->setHeaderAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1);

    auto add = [this](const char *field, const char *caption, int width) {
        widgets::GridColumn *col = cxGrid1DBTableView1->addColumn(
            QStringLiteral("cxGrid1DBTableView1") + QLatin1String(field), QLatin1String(field), QString::fromUtf8(caption));
        col->setWidth(width);
        return col;
    };
    cxGrid1DBTableView1CODIGO_EMPRESA = add("CODIGO_EMPRESA", "Empresa", 76);
    cxGrid1DBTableView1DATA = add("DATA", "Data", 74);
    cxGrid1DBTableView1CHAVE = add("CHAVE", "Chave", 69);
    cxGrid1DBTableView1ESPECIE = add("ESPECIE", "Espécie", 126);
    cxGrid1DBTableView1DOCUMENTO = add("DOCUMENTO", "Documento", 146);
    cxGrid1DBTableView1DESCRICAO = add("DESCRICAO", "Descrição", 300);
    cxGrid1DBTableView1->header()->setStretchLastSection(true);
    cxGrid1DBTableView1->setFooterVisible(true);
    cxGrid1DBTableView1->addFooterSummary(cxGrid1DBTableView1CODIGO_EMPRESA, widgets::SummaryKind::Count,
                                          QStringLiteral("Total:,0"));

    // The report keeps a plain pointer to the query. As report_ is declared after query_, it is
    // destroyed first.
    report_ = std::make_unique<PostingReport>(Q_Inconsistencia);
    Relatorio = report_.get();
    Relatorio->BeforePrint = [this] { RelatorioBeforePrint(); };

    // Comes last because it opens the query, which has to exist by then and be connected to the
    // grid.
    FormCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The data source is a child object, deleted only in the QObject base destructor, after query_
    // has gone. Detaching it here keeps it from pointing to a freed query in between.
    DS_Inconsistencia->setDataSet(nullptr);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    sEmpresaContabil = session::NomeEmpresa(static_cast<double>(session::EmpresaAtual().toInteger()));
    const QString day = widgets::formatDateTime(session::DataServidor().date());
    sPeriodoContabil = day + QStringLiteral(" a ") + day;
    Q_Inconsistencia->open();
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    Relatorio->pplbEmpresa = sEmpresaContabil;
    Relatorio->pplbPeriodo = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog so that it starts out with portrait A4. print() sets the layout again
    // afterwards, so another paper or orientation chosen there does not upset the fixed
    // coordinates.
    printer.setPageLayout(PostingReport::pageLayout());
    printer.setDocName(QStringLiteral("Relação Inconsistências Contabilização"));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    Relatorio->print(printer);
}

bool showPostingInconsistencies(QWidget *owner)
{
    auto window = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>(owner);
    // The constructor has already opened the query through FormCreate(); closing and opening it
    // again reads the rows afresh before they are judged.
    window->Q_Inconsistencia->close();
    window->Q_Inconsistencia->open();
    // The window is destroyed without having been shown.
    if (window->Q_Inconsistencia->isEmpty()) return false;
    window->exec();
    return true;
}

}  // namespace korva::framework
