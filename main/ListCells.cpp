#include "main/ListCells.h"

#include <QHeaderView>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

template <typename T> void Append(QByteArray& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendBrush(QByteArray& key, const QBrush& brush) {
    Append(key, static_cast<int>(brush.style()));
    Append(key, brush.color().rgba64());
}

// Whether `transform` moves by whole device pixels and does no more. A scaled screen draws some
// lines a shade apart from one paint to another (seen at twice the size, with an underlined
// italic face): its cells are drawn as Qt draws them.
bool WholePixels(const QTransform& transform) {
    const auto whole = [](qreal v) {
        return std::abs(v) < 1e9 && v == static_cast<qreal>(static_cast<qint64>(v));
    };
    return transform.type() <= QTransform::TxTranslate && whole(transform.dx()) &&
           whole(transform.dy());
}

// The picture in a colour table of its own, exactly, when it is opaque and has no more than 256
// colours.
QImage Compact(const QImage& image) {
    if (image.depth() != 32) {
        return image;
    }
    QList<QRgb> table;
    QHash<QRgb, uchar> indexOf;
    QImage indexed(image.size(), QImage::Format_Indexed8);
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* to = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            auto found = indexOf.constFind(from[x]);
            if (found == indexOf.constEnd()) {
                // An opaque pixel reads the same premultiplied or not.
                if (table.size() == 256 || qAlpha(from[x]) != 255) {
                    return image;
                }
                found = indexOf.insert(from[x], static_cast<uchar>(table.size()));
                table.push_back(from[x]);
            }
            to[x] = *found;
        }
    }
    indexed.setColorTable(table);
    return indexed;
}

} // namespace

TListCells::TListCells(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

void TListCells::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    QPaintEngine* engine = painter->paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    const QWidget* viewport = view_->viewport();
    // What the view's own background leaves under the cell.
    const QBrush under = viewport->palette().brush(viewport->backgroundRole());
    const bool keepable = engine && engine->type() == QPaintEngine::Raster && device &&
                          device->devType() == QInternal::Image && viewport->autoFillBackground() &&
                          under.style() == Qt::SolidPattern && under.isOpaque() &&
                          painter->opacity() == 1.0 &&
                          painter->compositionMode() == QPainter::CompositionMode_SourceOver &&
                          WholePixels(painter->deviceTransform()) && !option.rect.isEmpty();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // A style may shade the selection, the current cell or the one under the pointer with a
    // gradient, whose colours come out a shade apart wherever the cell is drawn: they are drawn
    // where they are. The other cells are plain, and they are nearly all.
    const QStyle::State shaded =
        QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
    if (!keepable || (opt.state & shaded) ||
        (opt.backgroundBrush.style() != Qt::NoBrush &&
         opt.backgroundBrush.style() != Qt::SolidPattern)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QImage::Format format = static_cast<const QImage*>(device)->format();

    // Everything that decides the picture's pixels.
    QByteArray key;
    key.reserve(512);
    key.append(reinterpret_cast<const char*>(opt.text.constData()),
               opt.text.size() * static_cast<qsizetype>(sizeof(QChar)));
    Append(key, opt.text.size());
    // The style object itself, by its address: a new style draws anew.
    Append(key, reinterpret_cast<quintptr>(view_->style()));
    Append(key, static_cast<int>(format));
    Append(key, option.rect.size());
    Append(key, static_cast<int>(opt.state));
    Append(key, static_cast<int>(opt.features));
    Append(key, static_cast<int>(opt.displayAlignment));
    Append(key, static_cast<int>(opt.decorationAlignment));
    Append(key, static_cast<int>(opt.decorationPosition));
    Append(key, opt.decorationSize);
    Append(key, static_cast<int>(opt.textElideMode));
    Append(key, static_cast<int>(opt.direction));
    Append(key, static_cast<int>(opt.checkState));
    Append(key, static_cast<int>(opt.viewItemPosition));
    Append(key, opt.showDecorationSelected);
    Append(key, opt.icon.cacheKey());
    Append(key, static_cast<int>(painter->renderHints()));
    Append(key, static_cast<int>(painter->layoutDirection()));
    AppendBrush(key, opt.backgroundBrush);
    AppendBrush(key, under);
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            AppendBrush(key, opt.palette.brush(group, static_cast<QPalette::ColorRole>(role)));
        }
    }
    key.append(opt.font.key().toUtf8());

    auto kept = kept_.find(key);
    if (kept == kept_.end()) {
        // A cell drawn only once (as every cell is at the start) is not worth its picture.
        const size_t hash = qHash(key);
        if (!seen_.contains(hash)) {
            if (seen_.size() > 16 * kept_.size() + 256) {
                seen_.clear();
            }
            seen_.insert(hash);
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        seen_.remove(hash);
        QImage image(option.rect.size(), format);
        image.fill(under.color());
        QPainter cell(&image);
        cell.setRenderHints(painter->renderHints());
        cell.setLayoutDirection(painter->layoutDirection());
        cell.setPen(painter->pen());
        cell.setBrush(painter->brush());
        cell.setFont(painter->font());
        cell.translate(-option.rect.topLeft());
        // As the view draws a cell: its row's panel, then the delegate's picture of it.
        view_->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &cell, view_);
        QStyledItemDelegate::paint(&cell, option, index);
        cell.end();
        const QImage picture = Compact(image);
        kept_.insert(key, Picture{picture, ++uses_});
        Trim();
        painter->drawImage(option.rect.topLeft(), picture);
        return;
    }
    kept->lastUse = ++uses_;
    painter->drawImage(option.rect.topLeft(), kept->image);
}

void TListCells::Trim() const {
    const int rowHeight = std::max(1, view_->verticalHeader()->defaultSectionSize());
    const int columns = std::max(1, view_->model() ? view_->model()->columnCount() : 1);
    // A screen of rows, and both looks of the rows a selection moves between.
    const int rows = view_->viewport()->height() / rowHeight + 4;
    const qsizetype limit = static_cast<qsizetype>(rows) * columns;
    if (kept_.size() <= limit) {
        return;
    }
    // The oldest go, down to three quarters of the limit, so that trimming is rare.
    std::vector<std::uint64_t> uses;
    uses.reserve(static_cast<size_t>(kept_.size()));
    for (const Picture& picture : kept_) {
        uses.push_back(picture.lastUse);
    }
    const auto keep = static_cast<size_t>(limit * 3 / 4);
    std::nth_element(uses.begin(), uses.end() - static_cast<std::ptrdiff_t>(keep), uses.end());
    const std::uint64_t oldestKept = uses[uses.size() - keep];
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->lastUse < oldestKept) {
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
}
