#pragma once

#include <QPointF>
#include <QVector>

#include <array>

// The smoothing both boards give a hand-drawn stroke: every run of three
// neighbouring points P0, P1, P2 becomes eleven points of the uniform
// quadratic B-spline, t = 0, 0.1, ..., 1.0. A run starts half-way between P0
// and P1 and ends half-way between P1 and P2, so the runs of a stroke meet.
class KeStrokeSmoother
{
public:
    static constexpr int kSamples = 11;
    // Rows: the weight of P0, of P1 and of P2 at each sample.
    using Weights = std::array<std::array<double, kSamples>, 3>;
    static const Weights &weights();

    // The eleven points of one run.
    static std::array<QPointF, kSamples> run(const QPointF &p0, const QPointF &p1, const QPointF &p2);
    // Every run of a stroke, eleven points each; fewer than three points
    // give nothing.
    static QVector<QPointF> runs(const QVector<QPointF> &points);
    // What a stored stroke is drawn through: its runs, or for fewer than
    // three points a dot at the first one.
    static QVector<QPointF> curve(const QVector<QPointF> &points);
};
