#pragma once
// How the notes list draws its cells: exactly as Qt's own item delegate does, but each cell's
// picture is kept once drawn, and put back where the same cell must be drawn again. Qt lays a
// cell's text out anew, several times, at every paint, and it repaints every row the view shows
// whenever a row comes or goes or the list scrolls: adding or removing a note repainted some
// fifty cells that looked as before.
//
// A picture is kept for what decides every pixel of it (the text, the state, the size, the
// font, the colours, the background the view leaves under the cell, the style); a cell whose
// pixels depend on where it is drawn (the selected and the current one, which a style may shade
// with a gradient) or a painter that could not put it back pixel for pixel (a scaled screen, a
// transform, a translucent background, opacity) gets the cell drawn as Qt draws it. The pictures of
// about one screen of cells are kept, each in a colour table where it has no more than 256 colours
// (a text and its background, however smoothed, has far fewer), a quarter of the room; a cell is
// kept the second time it is drawn, so that a start, which draws each once, pays nothing for them.

#include <QHash>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>

#include <cstdint>

class QTableView;

class TListCells : public QStyledItemDelegate {
public:
    explicit TListCells(QTableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The pictures kept now.
    int KeptCount() const { return static_cast<int>(kept_.size()); }

private:
    struct Picture {
        QImage image;
        std::uint64_t lastUse = 0;
    };
    // Trims the pictures kept to about what a screen of the view holds.
    void Trim() const;

    QTableView* view_;
    mutable QHash<QByteArray, Picture> kept_;
    // The cells drawn once, and not yet kept.
    mutable QSet<size_t> seen_;
    mutable std::uint64_t uses_ = 0;
};
