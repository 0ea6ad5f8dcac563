#pragma once
// The one-page instruction sheet of the reference-price import: what the
// spreadsheet must hold, with a picture of a sample sheet drawn from the
// period's own reference prices (or, for a period without any, from the
// latest period that has some).

#include <QFont>
#include <QRectF>
#include <QString>

#include <vector>

#include "data/query.h"
#include "framework/preview.h"

class QPainter;

namespace korva::costing {

class ImportLayoutReport : public framework::PagedReport {
public:
    // One page per row of `pipeline` (the window's one-row q_layout), a blank
    // one when it has none; `period` gives the sample rows.
    ImportLayoutReport(data::Query &pipeline, data::Connection &db, double period);

    // A text of the page, placed in millimetres from the page's top left corner.
    struct Text {
        QString text;
        QRectF mm;
        QFont font;
        Qt::Alignment alignment;
    };
    const std::vector<Text> &texts() const { return texts_; }
    // The sample sheet's place on the page, in millimetres.
    static QRectF sampleArea();
    // The sample rows: product code, description and reference value, as shown.
    struct SampleRow {
        QString code, description, value;
    };
    const std::vector<SampleRow> &sampleRows() const { return rows_; }

    QString documentName() const override;
    QPageLayout pageLayout() const override;
    void paintPages(QPainter &painter, QPagedPaintDevice &device) override;
    framework::PreviewZoom previewZoom() const override { return framework::PreviewZoom::WholePage; }

private:
    void paintPage(QPainter &painter, double pixelsPerMm) const;

    data::Query &pipeline_;
    std::vector<Text> texts_;
    std::vector<SampleRow> rows_;
};

}  // namespace korva::costing
