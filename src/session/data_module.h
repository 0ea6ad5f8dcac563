#pragma once
// The module's data module: the one database connection "Data_Base", the
// language of the session, and the grid texts loaded from the host's folder.

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "data/connection.h"
#include "session/settings.h"

namespace korva::session {

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject *owner = nullptr, ModuleSettings settings = readSettings());
    ~TDataModule_Library() override;

    data::Connection &Database1() { return *database_; }

    // The host's session rows ("*BDE*<name>", value, order) as name=value lines,
    // ordered by n_value; the rows are deleted.
    std::string LeParametrosSessao();
    void SetEmpresa(double codigoEmpresa);
    // Runs when Database1 opens a connection by itself (never on the host's).
    void Database1AfterConnect(data::Connection &db);
    // Loads "traducaodevexpress.ini" from the host executable's folder, when present.
    void DataModuleCreate();

    // The parameter list as the module ships it, for a connection it opens by itself.
    static std::vector<std::string> shippedParams(const ModuleSettings &settings);
    // The grid texts read from the translation file (empty without it).
    const QHash<QString, QString> &cxLocalizer() const { return localizer_; }
    // Where the translation file is looked for.
    static QString localizerFile();

private:
    ModuleSettings settings_;
    std::unique_ptr<data::Connection> database_;
    QHash<QString, QString> localizer_;
};

// A number read from a parameter's text; `fallback` when empty or no number.
double parameterNumber(const std::string &text, double fallback);

}  // namespace korva::session
