/*
 * Each draw call QPainter makes on the device reaches the nested engine, whose record() turns it
 * into one PaintOp appended to the public ops vector. The shape is mapped through the painter's
 * combined transform, and the pen, brush and composition mode are read from the painter at that
 * moment. A test paints, then filters ops by kind or looks up a text; ops keep call order and are
 * never cleared, so one recorder collects every painter that uses it.
 */
#pragma once
// A paint device that keeps what was painted as a list of operations (shape,
// points in device coordinates, pen, brush, text) instead of pixels, so a
// painting test can ask "which lines, boxes and texts, in what colour and
// order" without comparing images.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

#include <memory>
#include <vector>

namespace velmo::chart::test {

// One recorded draw call; points and bounds are already in device coordinates, and text and font
// are set only for text ops.
struct PaintOp {
    enum class Kind { line, rect, path, polygon, polyline, ellipse, text, image };
    Kind kind = Kind::line;
    std::vector<QPointF> points; // line ends, polygon points, text baseline origin
    QRectF bounds;               // device-space bounds of the shape
    QPen pen;
    QBrush brush;
    QString text;
    QFont font;
    QPainterPath path; // as given, for a path op: its subpaths are the lines stroked in one go
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;

    bool stroked() const { return pen.style() != Qt::NoPen; }
    // Only DashLine and CustomDashLine count as dashed; dot and dash-dot pens do not.
    bool dashed() const { return pen.style() == Qt::CustomDashLine || pen.style() == Qt::DashLine; }
    // Gives the brush colour whatever the brush style is, so a NoBrush op still returns a colour;
    // check brush.style() when that matters.
    QColor fill() const { return brush.color(); }
};

class PaintRecorder : public QPaintDevice {
public:
    // The engine holds a reference back to this device, so the device owns it and outlives it.
    explicit PaintRecorder(QSize size = {1000, 600}) : m_size(size), m_engine(std::make_unique<Engine>(*this)) {}
    ~PaintRecorder() override = default;

    QPaintEngine* paintEngine() const override { return m_engine.get(); }
    std::vector<PaintOp> ops;

    std::vector<PaintOp> texts() const { return only(PaintOp::Kind::text); }
    // Returns copies in paint order, so index comparisons between filtered lists do not match
    // indices in ops.
    std::vector<PaintOp> only(PaintOp::Kind kind) const
    {
        std::vector<PaintOp> out;
        for (const PaintOp& op : ops)
            if (op.kind == kind)
                out.push_back(op);
        return out;
    }
    // The first text op whose text equals `text`, or null.
    const PaintOp* findText(const QString& text) const
    {
        for (const PaintOp& op : ops)
            if (op.kind == PaintOp::Kind::text && op.text == text)
                return &op;
        return nullptr;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Millimetres follow from 96 dpi: 1000 px gives 1000 × 254 / 960 = 264 after integer
        // division.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        // With AllFeatures, QPainter hands each primitive straight to this engine instead of
        // emulating it through other calls.
        explicit Engine(PaintRecorder& device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        // State changes are ignored here because record() reads the pen, brush and transform from
        // the painter itself.
        void updateState(const QPaintEngineState&) override {}

        void drawLines(const QLineF* lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                record(PaintOp::Kind::line, QPolygonF({lines[i].p1(), lines[i].p2()}));
        }
        void drawRects(const QRectF* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                record(PaintOp::Kind::rect, QPolygonF(rects[i]));
        }
        void drawEllipse(const QRectF& rect) override { record(PaintOp::Kind::ellipse, QPolygonF(rect)); }
        void drawPath(const QPainterPath& path) override
        {
            // The points hold the flattened fill polygon, while path keeps the whole path in
            // device space, subpaths intact.
            record(PaintOp::Kind::path, path.toFillPolygon()).path = painter()->combinedTransform().map(path);
        }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
        {
            record(mode == PolylineMode ? PaintOp::Kind::polyline : PaintOp::Kind::polygon,
                   QPolygonF(QList<QPointF>(points, points + count)));
        }
        void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override
        {
            record(PaintOp::Kind::image, QPolygonF(r));
        }
        void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
        {
            record(PaintOp::Kind::image, QPolygonF(r));
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            // The single point is the baseline origin QPainter passes, not the text's top-left.
            PaintOp& op = record(PaintOp::Kind::text, QPolygonF({p}));
            op.text = item.text();
            op.font = item.font();
        }

    private:
        // The returned reference points into ops and is only valid until the next push_back
        // reallocates the vector.
        PaintOp& record(PaintOp::Kind kind, const QPolygonF& shape)
        {
            // The combined transform includes both the world and the window/viewport mapping, so
            // stored points are device pixels.
            const QTransform t = painter()->combinedTransform();
            const QPolygonF mapped = t.map(shape);
            PaintOp op;
            op.kind = kind;
            op.points.assign(mapped.begin(), mapped.end());
            op.bounds = mapped.boundingRect();
            op.pen = painter()->pen();
            op.brush = painter()->brush();
            op.mode = painter()->compositionMode();
            m_device.ops.push_back(std::move(op));
            return m_device.ops.back();
        }
        PaintRecorder& m_device;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
};

} // namespace velmo::chart::test
