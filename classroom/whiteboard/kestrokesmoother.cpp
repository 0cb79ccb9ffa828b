/*
 * Turns a stroke's points into sampled uniform quadratic B-spline pieces. weights() builds the
 * eleven-sample basis once in a function-local static. run() blends one triple of neighbouring
 * points with it, runs() chains every overlapping triple, and curve() adds the cases with too few
 * points.
 */
#include "kestrokesmoother.h"

const KeStrokeSmoother::Weights &KeStrokeSmoother::weights()
{
    static const Weights table = [] {
        Weights w {};
        for (int k = 0; k < kSamples; ++k) {
            // With kSamples = 11, t steps 0, 0.1, ..., 1.0. At t = 0 the weights are 0.5, 0.5, 0
            // (the midpoint of P0 and P1), and at t = 1 they are 0, 0.5, 0.5. Every column sums to
            // 1.
            const double t = k / 10.0;
            w[0][k] = (1 - t) * (1 - t) / 2;
            w[1][k] = 0.5 + t - t * t;
            w[2][k] = t * t / 2;
        }
        return w;
    }();
    return table;
}

std::array<QPointF, KeStrokeSmoother::kSamples> KeStrokeSmoother::run(
    const QPointF &p0, const QPointF &p1, const QPointF &p2)
{
    const Weights &w = weights();
    std::array<QPointF, kSamples> out;
    for (int k = 0; k < kSamples; ++k)
        out[k] = p0 * w[0][k] + p1 * w[1][k] + p2 * w[2][k];
    return out;
}

QVector<QPointF> KeStrokeSmoother::runs(const QVector<QPointF> &points)
{
    QVector<QPointF> out;
    if (points.size() < 3)
        return out;
    // Four points give two runs and 22 points. The last sample of one run equals the first of the
    // next, so each junction point appears twice.
    out.reserve((points.size() - 2) * kSamples);
    for (int i = 0; i + 2 < points.size(); ++i) {
        const std::array<QPointF, kSamples> samples = run(points.at(i), points.at(i + 1), points.at(i + 2));
        for (const QPointF &p : samples)
            out.append(p);
    }
    return out;
}

QVector<QPointF> KeStrokeSmoother::curve(const QVector<QPointF> &points)
{
    if (points.isEmpty())
        return {};
    // With one or two points, the result is a segment of negligible length at the first point, and
    // any second point is ignored.
    if (points.size() < 3)
        return { points.first(), points.first() + QPointF(0.000001, 0.000001) };
    return runs(points);
}
