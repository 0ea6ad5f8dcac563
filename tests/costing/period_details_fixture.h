#pragma once
// The unit-details window opened from the costing-parameters window of a demo
// database, as the user opens it, with a second session that reads what has
// been committed and helpers that drive the grids as the keyboard does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "costing/costing_parameters.h"
#include "costing/period_details.h"
#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "framework/lookup_dialog.h"
#include "support/demo_database.h"
#include "support/scripted_responder.h"
#include "support/test_databases.h"
#include "widgets/guard.h"

namespace korva::test {

using costing::TF_ParametrosCusteio;
using costing::TF_ParametrosCusteioUnidadesDetalhe;
using data::DatasetState;
using data::Value;

inline const QString kSaveQuestion = QStringLiteral("Dados alterados. Deseja gravar o registro?");

class PeriodDetailsTest : public ::testing::Test {
protected:
    virtual bool postgres() const { return false; }

    void TearDown() override
    {
        main.reset();
        delete framework::F_PesquisaGlobal5.data();
        observer.reset();
        db.reset();
    }

    // The costing-parameters window of `user`, working for the first company,
    // shown as the host shows it; its unit-details window is the one tested.
    void start(const std::string &user = "ANA.SILVA")
    {
        demo.emplace(postgres() ? Backend::Postgres : Backend::Sqlite);
        db = demo->connect(user);
        data::Query company(*db);
        company.sql().add(db->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":empresa"));
        company.param("empresa").setFloat(1);
        company.execute();
        // A second session: what it reads has been committed.
        observer = std::make_unique<data::Connection>("Observador");
        if (postgres()) {
            observer->setDriverName("POSTGRES");
            observer->setParams({"SERVER NAME=" + demo->conninfo()});
        } else {
            observer->setParams({"SERVER NAME=" + demo->folder(), "SQLITE EXTENSION=" + erpdb::extensionFile()});
        }
        observer->open();
        framework::F_PesquisaGlobal5 = new framework::TF_PesquisaGlobal5();
        main = std::make_unique<TF_ParametrosCusteio>();
        main->show();
        window = main->detalheUnidade();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(costing::F_ParametrosCusteioUnidadesDetalhe.data(), window);
    }

    // The first value of a statement, read by the second session.
    Value stored(const std::string &sql)
    {
        data::Query q(*observer);
        q.sql().setText(sql);
        q.open();
        return q.isEmpty() ? Value() : q.field(0).value();
    }
    double storedNumber(const std::string &sql) { return stored(sql).toFloat(); }
    static std::string n(double v) { return data::formatNumber(v); }

    double periodOf(int unit, const std::string &condition)
    {
        return storedNumber("SELECT MIN(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = " + n(unit) +
                            " AND " + condition);
    }
    double lineNamed(int unit, const std::string &name)
    {
        return storedNumber("SELECT ID_LINHA_PRODUCAO FROM KORVA_PCP.LINHA_PRODUCAO WHERE CODIGO_EMPRESA = " + n(unit) +
                            " AND DESCRICAO = '" + name + "'");
    }
    // The line rows of a period as stored, one text per row.
    std::multiset<std::string> storedLines(double period)
    {
        data::Query q(*observer);
        q.sql().setText("SELECT ID_BASE_CUSTO_LINHA, ID_LINHA, MOD_LINHA, CIF_LINHA, DIAS_PRODUCAO_LINHA, ADMINISTRATIVO "
                        "FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = " + n(period));
        q.open();
        std::multiset<std::string> rows;
        for (q.first(); !q.eof(); q.next()) {
            std::string r;
            for (int i = 0; i < q.fieldCount(); ++i) r += q.field(i).asText() + "|";
            rows.insert(r);
        }
        return rows;
    }

    // The periods listed in the main window, with the period current there.
    data::Query &periods() const { return *main->MainTable; }

    // Opens the period from the main window's periods list, as "modify the
    // period" does, and runs `steps` while the window is shown; the steps close it.
    void inWindow(double period, const std::function<void()> &steps)
    {
        const double unit =
            storedNumber("SELECT ID_UNIDADE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = " + n(period));
        const double parent = unit >= 10 ? 10 : 1;  // the two groups of companies of the demo
        if (main->empresaSelecionada().toFloat() != parent) {
            main->cmbEmpresa->setKeyValue(Value(parent));
            main->B_LocalizaClick();
        }
        ASSERT_TRUE(periods().locate("ID_BASE_CUSTO", {Value(period)})) << period;
        bool ran = false;
        QTimer::singleShot(0, window, [&] {
            ran = true;
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            steps();
            if (window->isVisible()) {
                ADD_FAILURE() << "the steps left the window open";
                window->hide();
            }
        });
        main->B_ModPeriodo->click();
        EXPECT_TRUE(ran) << "the window was never shown";
    }

    // ---- the production grid, driven as the user does
    void showLines()
    {
        window->pgLinhas->setCurrentWidget(window->tbProducao);
        window->grdProducao->setFocus();
    }
    void focusCell(int row, widgets::GridColumn *c)
    {
        window->grdProducao->setCurrentIndex(window->grdProducao->viewIndex(row, c->index()));
    }
    static void type(const QString &text)
    {
        for (QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), k, m); }
    static void typeInto(QWidget *edit, const QString &text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    Value line(int row, const char *field) const
    {
        return window->Q_Producao->valueAt(row, window->Q_Producao->fieldByName(field).index());
    }
    std::string lineKey(int row) const { return n(line(row, "ID_BASE_CUSTO_LINHA").toFloat()); }
    // Types into the "Código" cell of `row` through the grid's model.
    bool typeCode(int row, const QString &text)
    {
        auto *model = window->grdProducao->datasetModel();
        return model->setData(model->index(row, window->grdProducaoID_BASE_CUSTO->index()), text);
    }

    std::optional<DemoDatabase> demo;
    std::unique_ptr<data::Connection> db;
    std::unique_ptr<data::Connection> observer;
    std::unique_ptr<TF_ParametrosCusteio> main;
    TF_ParametrosCusteioUnidadesDetalhe *window = nullptr;
    test::ScriptedResponder responder;
};

class PeriodDetailsBackendTest : public PeriodDetailsTest, public ::testing::WithParamInterface<std::string> {
protected:
    bool postgres() const override { return GetParam() == "postgres"; }
};

}  // namespace korva::test
