#pragma once
// The demo ERP database, the module's connection logged in as a demo user of
// company 1, and the costing-parameters window shown on it: the context that
// the group windows and the copy dialog work in.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "costing/costing_parameters.h"
#include "data/query.h"
#include "framework/lookup_dialog.h"
#include "support/demo_database.h"
#include "support/scripted_responder.h"
#include "support/test_databases.h"
#include "widgets/guard.h"

namespace korva::test {

using Params = std::vector<std::pair<std::string, data::Value>>;

class CostingContext : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        handler = widgets::setExceptionHandler([this](const std::exception &e) { errors.push_back(e.what()); });
        if (!framework::F_PesquisaGlobal5) framework::F_PesquisaGlobal5 = new framework::TF_PesquisaGlobal5;
        demo = std::make_unique<DemoDatabase>(GetParam() == "postgres" ? Backend::Postgres : Backend::Sqlite);
        db = demo->connect("ANA.SILVA");
        exec(db->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":empresa"), {{"empresa", data::Value(1.0)}});
    }

    void TearDown() override
    {
        main.reset();
        other.reset();
        db.reset();
        widgets::setExceptionHandler(std::move(handler));
    }

    // Shows the costing-parameters window; what a test changes in the
    // database before it is what the window lists.
    costing::TF_ParametrosCusteio &openMain()
    {
        main = std::make_unique<costing::TF_ParametrosCusteio>();
        main->show();
        EXPECT_TRUE(errors.empty()) << errors.front();
        return *main;
    }

    data::Value scalar(const std::string &sql, const Params &params = {})
    {
        data::Query q(*db);
        q.sql().setText(sql);
        for (const auto &[name, value] : params) q.param(name).setValue(value);
        q.open();
        return q.isEmpty() ? data::Value() : q.field(0).value();
    }
    double number(const std::string &sql, const Params &params = {}) { return scalar(sql, params).toFloat(); }
    void exec(const std::string &sql, const Params &params = {})
    {
        data::Query q(*db);
        q.sql().setText(sql);
        for (const auto &[name, value] : params) q.param(name).setValue(value);
        q.execute();
    }

    // A statement of another user, in a session of its own, committed at once.
    void execElsewhere(const std::string &sql, const Params &params = {})
    {
        if (!other) other = demo->connect("FERNANDA.COSTA", "Outro usuário");
        data::Query q(*other);
        q.sql().setText(sql);
        for (const auto &[name, value] : params) q.param(name).setValue(value);
        q.execute();
    }

    // Runs `steps` inside the modal loop that `open` starts; a window the
    // steps leave open is a failure, and is closed without its questions.
    void whileModal(QDialog &dialog, const std::function<void()> &steps, const std::function<void()> &open)
    {
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            ran = true;
            steps();
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the steps left the window open";
                dialog.QDialog::done(QDialog::Rejected);
            }
        });
        widgets::guarded(open);
        EXPECT_TRUE(ran) << "the window was never shown";
    }

    // Makes a window shown by a modal loop the active one, as the user's
    // click would; a window opened from another modal window needs it.
    static void activate(QWidget &window)
    {
        window.activateWindow();
        QApplication::processEvents();
        if (!QTest::qWaitForWindowActive(&window) || QApplication::activeWindow() != &window)
            ADD_FAILURE() << window.objectName().toStdString() << " did not become active";
    }

    std::unique_ptr<DemoDatabase> demo;
    std::unique_ptr<data::Connection> db;
    std::unique_ptr<data::Connection> other;  // another user, see execElsewhere
    std::unique_ptr<costing::TF_ParametrosCusteio> main;
    test::ScriptedResponder messages;
    std::vector<std::string> errors;
    widgets::ExceptionHandler handler;
};

}  // namespace korva::test
