#pragma once
// The posting-inconsistency report: the inconsistencies that the database's
// online accounting posting recorded for the current operation, listed in a
// grid and printed on A4, to a printer or to a PDF file.

#include <QDate>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>

#include "data/query.h"
#include "framework/base_windows.h"
#include "widgets/data_source.h"
#include "widgets/grid_view.h"

class QPagedPaintDevice;
class QPrinter;

namespace korva::framework {

// The printed list, laid out in millimetres as the ERP's other reports: a
// header with the title, company, period and column titles on every page, one
// detail band per row that grows with the whole description, and a footer
// with the issue date and the page number.
class PostingReport {
public:
    explicit PostingReport(data::Query *pipeline) : pipeline_(pipeline) {}

    QString pplbEmpresa;
    QString pplbPeriodo;
    // Runs before the pages are painted.
    std::function<void()> BeforePrint;

    static QPageLayout pageLayout();
    // Paints every page; returns how many there were.
    int print(QPagedPaintDevice &device);
    int print(QPrinter &printer);
    int printToPdf(const QString &file);

private:
    data::Query *pipeline_;
};

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *owner = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    data::Query *Q_Inconsistencia;
    widgets::DataSource *DS_Inconsistencia;
    QToolButton *B_Imprime;
    widgets::Grid *cxGrid1;
    widgets::GridView *cxGrid1DBTableView1;
    widgets::GridColumn *cxGrid1DBTableView1CODIGO_EMPRESA;
    widgets::GridColumn *cxGrid1DBTableView1DATA;
    widgets::GridColumn *cxGrid1DBTableView1CHAVE;
    widgets::GridColumn *cxGrid1DBTableView1ESPECIE;
    widgets::GridColumn *cxGrid1DBTableView1DOCUMENTO;
    widgets::GridColumn *cxGrid1DBTableView1DESCRICAO;
    PostingReport *Relatorio;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    void RelatorioBeforePrint();
    // Asks for a printer and prints the report on it.
    void B_ImprimeClick();

private:
    void FormCreate();

    std::unique_ptr<data::Query> query_;
    std::unique_ptr<PostingReport> report_;
};

// What the error window does with an error of the online posting, once the
// inconsistencies are recorded: reads them and shows the report modally when
// there is any. Returns whether it showed the report.
bool showPostingInconsistencies(QWidget *owner = nullptr);

}  // namespace korva::framework
