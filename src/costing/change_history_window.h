#pragma once
// The "Histórico" window: who changed which figure of a period, a group or
// one row, when, and from what, as the ERP database recorded it; newest
// operation first, each operation (the changes one save, copy or import made
// together) with its changes under it. Filters by user, days, table and
// column; exports to .xlsx or .csv; prints through the listing preview.

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <vector>

#include "costing/change_history.h"
#include "framework/base_windows.h"
#include "widgets/data_source.h"
#include "widgets/table_export.h"

namespace korva::framework {
class TF_Listagem5;
}

namespace korva::costing {

// The operations of an open history query, each over its changes.
class HistoryModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Time, User, Table, Row, Field, Before, After, ColumnCount };

    explicit HistoryModel(QObject *parent = nullptr);
    // Reads the query's rows again (it stays the model's source).
    void reload(data::Query *history);
    const std::vector<HistoryOperation> &operations() const { return operations_; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString operationText(const HistoryOperation &op, int column) const;
    QString changeText(int row, int column) const;

    data::Query *history_ = nullptr;
    std::vector<HistoryOperation> operations_;
};

class TF_HistoricoAlteracoes : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    TF_HistoricoAlteracoes(const HistorySubject &subject, const QString &title, QWidget *owner = nullptr);
    ~TF_HistoricoAlteracoes() override;

    // The window over the current row of a dataset, modal; each refuses
    // (with a message) a row not saved yet.
    // The period: its ID_BASE_CUSTO, named by DESCRICAO_UNIDADE and PERIODO when the dataset has them.
    static void showPeriod(QWidget *parent, data::Query &period);
    // The allocation group: its ID_GRUPO_RATEIO, named by DESCRICAO.
    static void showGroup(QWidget *parent, data::Query &group);
    // One row of `table` ("KORVA_CST.BASE_CUSTO_LINHA"): the dataset's field named as the table's key.
    static void showRow(QWidget *parent, data::Query &rows, const std::string &table);

    QToolButton *btnImprimir;
    QToolButton *btnExportar;
    QLabel *lblUsuario;
    QComboBox *cmbUsuario;
    QCheckBox *chkDe;
    QDateEdit *edtDe;
    QCheckBox *chkAte;
    QDateEdit *edtAte;
    QLabel *lblTabela;
    QComboBox *cmbTabela;
    QLabel *lblCampo;
    QComboBox *cmbCampo;
    QTreeView *trvHistorico;
    QLabel *lblTotal;

    data::Query *Q_Historico;
    widgets::DataSource *dsHistorico;
    HistoryModel *model() const { return model_; }

    // The filter the controls describe now.
    HistoryFilter filter() const;
    // Lists the changes again under the filter.
    void Filtra();
    void btnImprimirClick();
    void btnExportarClick();

    // The list as it is exported and as it is printed: one line per change.
    widgets::TableProducer exportTable() const;
    std::unique_ptr<framework::TF_Listagem5> listing() const;

protected:
    void FormShow() override;

private:
    QLayout *buildFilters();
    void fillColumns();
    void fillUsers();
    void fitColumns();

    HistorySubject subject_;
    std::unique_ptr<data::Query> history_;
    HistoryModel *model_;
    bool filling_ = false;
    bool columnsFitted_ = false;
};

}  // namespace korva::costing
