/*
 * Simulates a circuit of resistors, capacitors and inductors, driven by a voltage at inputNode,
 * sample by sample. build() stamps the elements into a nodal matrix, factors it and boils it down
 * to a small matrix that maps element histories and input to element voltages and output. step()
 * solves the full system and stepToOutput() multiplies by the small matrix; both advance the same
 * element voltages and currents. Changed resistors go through rebuild(), which corrects the last
 * build where it can, and changed inductances through retuneInductors(). A build must come before
 * stepToOutput().
 */
#include "plugins/kiv/dsp/CircuitNetwork.h"

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace jx::kiv
{
namespace
{
// Adds g between nodes a and b of an admittance matrix (ground has no row).
template <typename Matrix, typename Value>
void stamp (Matrix& m, int a, int b, Value g) noexcept
{
    // Node n has row n - 1 and node 0 is ground, so an element to ground touches one diagonal
    // entry only: 0.5 between nodes 2 and 0 just adds 0.5 to m[1][1].
    if (a > 0)
        m[a - 1][a - 1] += g;
    if (b > 0)
        m[b - 1][b - 1] += g;
    if (a > 0 && b > 0)
    {
        m[a - 1][b - 1] -= g;
        m[b - 1][a - 1] -= g;
    }
}

double nodeVoltage (const double* solution, int node) noexcept
{
    return node > 0 ? solution[node - 1] : 0.0;
}

// Smith's division, so that a badly scaled pivot neither overflows nor underflows; anything
// that cannot be divided gives NaN.
std::complex<double> divideScaled (std::complex<double> n, std::complex<double> d) noexcept
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double a = d.real(), b = d.imag();
    if (! std::isfinite (a) || ! std::isfinite (b))
        return { nan, nan };
    // A real divisor needs no scaling, only a check for zero.
    if (b == 0.0)
    {
        if (a == 0.0)
            return { nan, nan };
        return { n.real() / a, n.imag() / a };
    }
    if (std::abs (a) > std::abs (b))
    {
        const double r = b / a;
        const double den = a + b * r;
        if (den == 0.0 || ! std::isfinite (den))
            return { nan, nan };
        return { (n.real() + n.imag() * r) / den, (n.imag() - n.real() * r) / den };
    }
    // Dividing by the larger part keeps r within -1 to 1, and a * a + b * b is never formed. For
    // (1 + 2i) / (3 + 4i), r is 0.75 and den is 6.25, which gives 0.44 + 0.08i.
    const double r = a / b;
    const double den = b + a * r;
    if (den == 0.0 || ! std::isfinite (den))
        return { nan, nan };
    return { (n.real() * r + n.imag()) / den, (n.imag() * r - n.real()) / den };
}
} // namespace

// Only the counts drop to zero; old entries stay in the arrays until they are overwritten. The
// adjustable list goes too, since it holds resistor indices, and the cleared flags make the next
// rebuild() a full build.
void CircuitNetwork::clearElements() noexcept
{
    resistorCount = capacitorCount = inductorCount = 0;
    adjustableCount = 0;
    builtValid = extendedValid = false;
}

// Takes the index that addResistor returned; an index out of range or a full list leaves
// everything as it was. Marking a resistor invalidates the build, because builtConductance and
// extended hold one entry per adjustable resistor. Mark each resistor once, as every entry
// contributes its own change to a correction.
void CircuitNetwork::makeAdjustable (int resistor) noexcept
{
    if (adjustableCount < maxAdjustable && resistor >= 0 && resistor < resistorCount)
    {
        adjustable[adjustableCount++] = resistor;
        builtValid = extendedValid = false;
    }
}

// The returned index is what makeAdjustable expects. ohms must not be zero, since build() takes
// its reciprocal, and the caller keeps the number of elements within the array.
int CircuitNetwork::addResistor (int a, int b, double ohms) noexcept
{
    resistors[(size_t) resistorCount] = { a, b, ohms };
    return resistorCount++;
}

int CircuitNetwork::addCapacitor (int a, int b, double farad) noexcept
{
    // The whole entry is replaced, so a reused slot does not keep the voltage and current of the
    // element before it.
    capacitors[(size_t) capacitorCount] = Reactive { a, b, farad };
    return capacitorCount++;
}

int CircuitNetwork::addInductor (int a, int b, double henry) noexcept
{
    inductors[(size_t) inductorCount] = Reactive { a, b, henry };
    return inductorCount++;
}

// Puts every slot, used or not, back to rest. Matrices and factors do not depend on this state, so
// no build is needed afterwards.
void CircuitNetwork::resetState() noexcept
{
    for (auto& c : capacitors)
        c.voltage = c.current = c.history = 0.0;
    for (auto& l : inductors)
        l.voltage = l.current = l.history = 0.0;
    for (auto& v : x)
        v = 0.0;
}

void CircuitNetwork::build() noexcept
{
    // One unknown more than there are nodes: the current of the input source comes last.
    const int n = nodeCount + 1;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            matrix[r][c] = 0.0;

    for (int i = 0; i < resistorCount; ++i)
        stamp (matrix, resistors[(size_t) i].a, resistors[(size_t) i].b, 1.0 / resistors[(size_t) i].ohms);
    for (int i = 0; i < capacitorCount; ++i)
    {
        auto& c = capacitors[(size_t) i];
        // The trapezoidal rule turns a capacitor into a conductance of 2 C rate beside a current
        // source that carries its past. 1 uF at 48000 Hz gives 0.096.
        c.conductance = 2.0 * c.value * rate;
        stamp (matrix, c.a, c.b, c.conductance);
    }
    for (int i = 0; i < inductorCount; ++i)
    {
        auto& l = inductors[(size_t) i];
        // The inductor's counterpart is 1 / (2 L rate): 1 H at 48000 Hz gives about 0.0000104.
        // Neither the inductance nor the rate may be zero.
        l.conductance = 1.0 / (2.0 * l.value * rate);
        stamp (matrix, l.a, l.b, l.conductance);
    }
    // The last row sets the voltage of inputNode equal to the source, and the last column enters
    // the source's current into that node's balance.
    matrix[nodeCount][inputNode - 1] = 1.0;
    matrix[inputNode - 1][nodeCount] = 1.0;

    // The two layouts in use get their own fully unrolled copies of the same arithmetic.
    if (nodeCount == 11 && capacitorCount == 4 && inductorCount == 1)
    {
        // The size is the 11 nodes plus the source row. factor() goes first, because reduce()
        // solves with lu and perm.
        factor<12>();
        reduce<12, 4, 1>();
    }
    else if (nodeCount == 15 && capacitorCount == 3 && inductorCount == 3)
    {
        factor<16>();
        reduce<16, 3, 3>();
    }
    else
    {
        factor<-1>();
        reduce<-1, -1, -1>();
    }
    ++buildCount;

    // Records the values these factors stand for; onlyAdjustmentsSinceBuild() compares the present
    // ones against them.
    builtRate = rate;
    builtNodes = { nodeCount, inputNode, outputNode };
    for (int i = 0; i < resistorCount; ++i)
        builtOhms[i] = resistors[(size_t) i].ohms;
    // Reads builtOhms, so it has to follow the loop that fills it.
    for (int r = 0; r < adjustableCount; ++r)
        builtConductance[r] = 1.0 / builtOhms[adjustable[r]];
    for (int i = 0; i < capacitorCount; ++i)
        builtCapacitors[i] = capacitors[(size_t) i].value;
    for (int i = 0; i < inductorCount; ++i)
        builtInductorConductance[i] = inductors[(size_t) i].conductance;
    builtValid = factorsCurrent = true;
    // The extension was solved with the previous factors and no longer matches.
    extendedValid = false;
}

// To be called after element values, nodes or rate have changed. The cheap correction is tried
// first; if it gives up, even halfway, the full build overwrites whatever it left behind.
void CircuitNetwork::rebuild() noexcept
{
    double change[maxAdjustable];
    if (correctsRebuilds && onlyAdjustmentsSinceBuild (change) && correct (change))
        return;
    build();
}

// Tells whether adjustable resistors are all that a correction would have to account for, and
// fills change with their conductance changes; after a false result change may be partly unset.
// Inductances are deliberately not compared: correctReduced() starts from the inductor
// conductances of the build and retunes to the present ones.
bool CircuitNetwork::onlyAdjustmentsSinceBuild (double* change) const noexcept
{
    if (! builtValid || rate != builtRate || builtNodes != std::array { nodeCount, inputNode, outputNode })
        return false;
    for (int i = 0; i < capacitorCount; ++i)
        if (capacitors[(size_t) i].value != builtCapacitors[i])
            return false;

    bool isAdjustable[maxResistors] {};
    for (int r = 0; r < adjustableCount; ++r)
    {
        const int i = adjustable[r];
        isAdjustable[i] = true;
        const double g = 1.0 / resistors[(size_t) i].ohms, built = builtConductance[r];
        // The conductance may be at most correctionRange times larger or smaller than at the
        // build. The test is negated so that a NaN also leads to a full build.
        if (! (g <= correctionRange * built && correctionRange * g >= built))
            return false;
        // Measured from the last build, not from the last correction, so repeated corrections do
        // not pile up rounding errors.
        change[r] = g - built;
    }
    // A fixed resistor has to match the build exactly, as no correction covers it.
    for (int i = 0; i < resistorCount; ++i)
        if (! isAdjustable[i] && resistors[(size_t) i].ohms != builtOhms[i])
            return false;
    return true;
}

// The last build's factors solve for a unit current through each adjustable resistor; with the
// solution it kept for the other columns this gives the reduced solution over the resistors too.
void CircuitNetwork::extendToAdjustable() noexcept
{
    const int n = nodeCount + 1;
    const int k = reactiveCount();
    const int count = adjustableCount;

    double w[matrixSize][maxAdjustable] {};
    for (int r = 0; r < count; ++r)
    {
        const auto& resistor = resistors[(size_t) adjustable[r]];
        double source[matrixSize] {};
        // One ampere enters at a and leaves at b, the same direction reduce() uses for the
        // reactive elements.
        if (resistor.a > 0)
            source[resistor.a - 1] += 1.0;
        if (resistor.b > 0)
            source[resistor.b - 1] -= 1.0;
        double solution[matrixSize];
        // Needs the factors of the build itself. Corrections leave lu and perm alone, so they
        // still fit here.
        substitute (source, solution);
        for (int i = 0; i < n; ++i)
            w[i][r] = solution[i];
    }

    const auto across = [] (const auto& column, int a, int b, int e) {
        return (a > 0 ? column[a - 1][e] : 0.0) - (b > 0 ? column[b - 1][e] : 0.0);
    };
    const auto element = [this] (int f) -> const Reactive& {
        return f < capacitorCount ? capacitors[(size_t) f] : inductors[(size_t) (f - capacitorCount)];
    };

    // Indices 0 to k keep their meaning from reducedBase, and k + 1 + r stands for adjustable
    // resistor r. This copy is taken at the first correction after a build, before any correction
    // has overwritten reducedBase.
    for (int f = 0; f <= k; ++f)
        for (int e = 0; e <= k; ++e)
            extended[f][e] = reducedBase[f][e];
    for (int r = 0; r < count; ++r)
    {
        // Column k + 1 + r holds what a unit current through resistor r does to each element
        // voltage and, in row k, to the output.
        for (int f = 0; f < k; ++f)
            extended[f][k + 1 + r] = across (w, element (f).a, element (f).b, r);
        extended[k][k + 1 + r] = across (w, outputNode, 0, r);

        const auto& resistor = resistors[(size_t) adjustable[r]];
        // Row k + 1 + r holds the voltage across resistor r for each source, read from the node
        // voltages that reduce() kept.
        for (int e = 0; e <= k; ++e)
            extended[k + 1 + r][e] = across (builtSolution, resistor.a, resistor.b, e);
        for (int q = 0; q < count; ++q)
            extended[k + 1 + r][k + 1 + q] = across (w, resistor.a, resistor.b, q);
    }
    extendedValid = true;
}

// Applies the resistor changes to the reduced matrix without factoring anew. Returns false if the
// layout has no copy of the arithmetic or the numbers fail, and the caller then has to build.
bool CircuitNetwork::correct (const double* change) noexcept
{
    if (! extendedValid)
        extendToAdjustable();

    // The resistors that moved since the build take part; when many did, all of them (those
    // that stayed with no change), so that few copies of the arithmetic are needed.
    const int k = reactiveCount();
    int port[maxAdjustable];
    double d[maxAdjustable];
    int m = 0;
    for (int r = 0; r < adjustableCount; ++r)
        if (change[r] != 0.0)
        {
            // With k = 5 and adjustable resistors 0 and 4 moved, port becomes 6, 10 and m becomes
            // 2.
            port[m] = k + 1 + r;
            d[m++] = change[r];
        }
    if (m > fewPorts)
    {
        // If 5 of 7 moved, all 7 take part; the two with d = 0 leave the result mathematically
        // unchanged.
        m = adjustableCount;
        for (int r = 0; r < m; ++r)
        {
            port[r] = k + 1 + r;
            d[r] = change[r];
        }
    }

    // The two layouts in use get their own copies of the same arithmetic with sizes known to the
    // compiler, for each of a few moved resistors and for all of them; any other layout builds.
    if (capacitorCount == 4 && inductorCount == 1 && adjustableCount == 7)
        return correctFor<4, 1, 7> (port, d, m);
    if (capacitorCount == 3 && inductorCount == 3 && adjustableCount == 6)
        return correctFor<3, 3, 6> (port, d, m);
    return false;
}

template <int fixedCapacitors, int fixedInductors, int fixedAdjustable>
bool CircuitNetwork::correctFor (const int* port, const double* d, int m) noexcept
{
    // The cases below spell out each count up to fewPorts, so a larger fewPorts needs further
    // cases.
    static_assert (fewPorts == 3);
    switch (m)
    {
        // Nothing differs from the build: this puts the build's own matrix back, undoing an
        // earlier correction, and retunes the inductors.
        case 0:  return correctReduced<fixedCapacitors, fixedInductors, 0> (port, d, m);
        case 1:  return correctReduced<fixedCapacitors, fixedInductors, 1> (port, d, m);
        case 2:  return correctReduced<fixedCapacitors, fixedInductors, 2> (port, d, m);
        case 3:  return correctReduced<fixedCapacitors, fixedInductors, 3> (port, d, m);
        // More than fewPorts moved, so correct() has listed all adjustable resistors in order and
        // m equals fixedAdjustable.
        default: return correctReduced<fixedCapacitors, fixedInductors, fixedAdjustable, true> (port, d, m);
    }
}

// Woodbury's identity as in retuneReduced, over the m resistors that moved (port: their row
// and column in extended, d: their conductance changes); the inductors then follow by
// retuneReduced from the corrected solution, with the inductances the build had as its base.
template <int caps, int coils, int m, bool allInOrder>
bool CircuitNetwork::correctReduced (const int* ports, const double* d, int) noexcept
{
    constexpr int k = caps + coils;
    // When all take part, ports[i] is k + 1 + i anyway, and computing it gives the compiler fixed
    // positions.
    const auto port = [ports] (int i) { return allInOrder ? k + 1 + i : ports[i]; };

    // (I + D S[P, P]) Y = D S[P, :] by elimination with partial pivoting.
    double c[maxAdjustable][maxAdjustable];
    double y[maxAdjustable][maxReduced];
    for (int i = 0; i < m; ++i)
    {
        // With one resistor changed from 1000 to 500 ohms, d is 0.001. If it sees 1000 ohms, c is
        // 1 + 0.001 * 1000 = 2, y is 1 / 2 = 0.5, and an entry of 1000 becomes 1000 - 1000 * 0.5 =
        // 500.
        for (int j = 0; j < m; ++j)
            c[i][j] = (i == j ? 1.0 : 0.0) + d[i] * extended[port (i)][port (j)];
        for (int e = 0; e <= k; ++e)
            y[i][e] = d[i] * extended[port (i)][e];
    }
    for (int j = 0; j < m; ++j)
    {
        int pivot = j;
        for (int r = j + 1; r < m; ++r)
            if (std::abs (c[r][j]) > std::abs (c[pivot][j]))
                pivot = r;
        // Zero, NaN and infinite pivots all end here, and rebuild() falls back to a full build.
        if (! (std::abs (c[pivot][j]) > 0.0) || ! std::isfinite (c[pivot][j]))
            return false;
        if (pivot != j)
        {
            for (int cc = 0; cc < m; ++cc)
                std::swap (c[j][cc], c[pivot][cc]);
            for (int e = 0; e <= k; ++e)
                std::swap (y[j][e], y[pivot][e]);
        }
        const double inverse = 1.0 / c[j][j];
        // Entries below the pivot are not cleared, because the back substitution reads only the
        // diagonal and what lies right of it.
        for (int r = j + 1; r < m; ++r)
        {
            const double f = c[r][j] * inverse;
            for (int cc = j + 1; cc < m; ++cc)
                c[r][cc] -= f * c[j][cc];
            for (int e = 0; e <= k; ++e)
                y[r][e] -= f * y[j][e];
        }
    }
    // Runs from the last row up, since each row needs the finished rows of y below it.
    for (int j = m - 1; j >= 0; --j)
    {
        const double inverse = 1.0 / c[j][j];
        for (int e = 0; e <= k; ++e)
        {
            double sum = y[j][e];
            for (int cc = j + 1; cc < m; ++cc)
                sum -= c[j][cc] * y[cc][e];
            y[j][e] = sum * inverse;
        }
    }

    // Row by row, the correction's terms summed in port order along each row. Anything not
    // finite shows in the sum of all entries (which builds anew, as would an overflowing sum).
    double total = 0.0;
    // Reads extended and writes reducedBase, so the numbers of the build survive for the next
    // correction.
    for (int f = 0; f <= k; ++f)
    {
        double row[maxReduced];
        for (int e = 0; e <= k; ++e)
            row[e] = extended[f][e];
        for (int i = 0; i < m; ++i)
        {
            const double q = extended[f][port (i)];
            for (int e = 0; e <= k; ++e)
                row[e] -= q * y[i][e];
        }
        for (int e = 0; e <= k; ++e)
        {
            reducedBase[f][e] = row[e];
            total += row[e];
        }
    }
    if (! std::isfinite (total))
        return false;

    // reducedBase still assumes the inductor conductances of the build, so these must be the base;
    // retuneReduced() then applies the present inductances. The order matters, because it reads
    // what takeAsBase() stores.
    takeAsBase (builtInductorConductance);
    retuneReduced<caps, coils>();
    factorsCurrent = false;   // step needs the full factors: it builds them first
    ++correctionCount;
    return true;
}

// Makes reducedBase the starting point for later retunes, given the inductor conductances it was
// computed with. The copies are transposed, so that all responses to one source lie next to each
// other for stepReduced(). reducedBySource is set as well and can be used without a retune.
void CircuitNetwork::takeAsBase (const double* inductorConductance) noexcept
{
    const int k = reactiveCount();
    for (int j = 0; j < inductorCount; ++j)
        baseInductorConductance[j] = inductorConductance[j];
    for (int f = 0; f <= k; ++f)
        for (int e = 0; e <= k; ++e)
            reducedBySource[e][f] = baseBySource[e][f] = reducedBase[f][e];
    for (int j = 0; j < inductorCount; ++j)
        for (int f = 0; f <= k; ++f)
            inductorColumns[j][f] = reducedBase[f][capacitorCount + j];
}

// Splits matrix into lu with row pivoting and leaves matrix itself alone. The multipliers go below
// the diagonal, with an implied 1 on it, and the upper factor on and above it. perm[i] names the
// original row that ended up in place i.
template <int fixedSize>
void CircuitNetwork::factor() noexcept
{
    const int n = fixedSize >= 0 ? fixedSize : nodeCount + 1;
    for (int r = 0; r < n; ++r)
    {
        perm[r] = r;
        for (int c = 0; c < n; ++c)
            lu[r][c] = matrix[r][c];
    }

    for (int j = 0; j < n; ++j)
    {
        int pivot = j;
        for (int r = j + 1; r < n; ++r)
            if (std::abs (lu[r][j]) > std::abs (lu[pivot][j]))
                pivot = r;
        if (pivot != j)
        {
            // Whole rows move, including multipliers already stored, so that lu stays in step with
            // perm.
            for (int c = 0; c < n; ++c)
                std::swap (lu[j][c], lu[pivot][c]);
            std::swap (perm[j], perm[pivot]);
        }
        for (int r = j + 1; r < n; ++r)
        {
            lu[r][j] /= lu[j][j];
            const double f = lu[r][j];
            if (f != 0.0)
                for (int c = j + 1; c < n; ++c)
                    lu[r][c] -= f * lu[j][c];
        }
    }
}

// Solves the full system for one source with the factors at hand. It does not check whether they
// are current; that is left to the caller.
void CircuitNetwork::substitute (const double* source, double* solution) const noexcept
{
    const int n = nodeCount + 1;
    double y[matrixSize];
    for (int i = 0; i < n; ++i)
    {
        // The source comes in original row order and perm brings it into pivoted order. No
        // division follows, as the lower factor has ones on its diagonal.
        double sum = source[perm[i]];
        for (int c = 0; c < i; ++c)
            sum -= lu[i][c] * y[c];
        y[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i)
    {
        double sum = y[i];
        for (int c = i + 1; c < n; ++c)
            sum -= lu[i][c] * solution[c];
        solution[i] = sum / lu[i][i];
    }
}

// Advances the circuit by one sample through the full system and leaves every node voltage in x,
// with the source current last.
void CircuitNetwork::step (double vin) noexcept
{
    // After a correction lu still belongs to the older resistors. Building now keeps the elements'
    // voltages and currents, so the signal goes on from where it was.
    if (! factorsCurrent)
        build();
    for (int i = 0; i <= nodeCount; ++i)
        rhs[i] = 0.0;

    for (int i = 0; i < capacitorCount; ++i)
    {
        auto& c = capacitors[(size_t) i];
        // Sums up the previous sample. With conductance 0.1, voltage 1 and current 0 it is 0.1; if
        // the new voltage is 1 again, the current below is 0.1 * 1 - 0.1 = 0, as it should be for
        // a steady capacitor.
        c.history = c.conductance * c.voltage + c.current;
        if (c.a > 0)
            rhs[c.a - 1] += c.history;
        if (c.b > 0)
            rhs[c.b - 1] -= c.history;
    }
    for (int i = 0; i < inductorCount; ++i)
    {
        auto& l = inductors[(size_t) i];
        l.history = l.conductance * l.voltage + l.current;
        // The signs are opposite to the capacitor's, because here the history adds to the current
        // that leaves node a.
        if (l.a > 0)
            rhs[l.a - 1] -= l.history;
        if (l.b > 0)
            rhs[l.b - 1] += l.history;
    }
    rhs[nodeCount] = vin;
    substitute (rhs, x);

    // All elements update only after the solve, since every history term has to come from the
    // previous sample.
    for (int i = 0; i < capacitorCount; ++i)
    {
        auto& c = capacitors[(size_t) i];
        c.voltage = nodeVoltage (x, c.a) - nodeVoltage (x, c.b);
        c.current = c.conductance * c.voltage - c.history;
    }
    for (int i = 0; i < inductorCount; ++i)
    {
        auto& l = inductors[(size_t) i];
        l.voltage = nodeVoltage (x, l.a) - nodeVoltage (x, l.b);
        l.current = l.conductance * l.voltage + l.history;
    }
}

// Boils the factored system down to the voltages that matter between samples. Row f of reducedBase
// is the voltage across element f and row k the output; column e is the response to a unit current
// through element e, and column k that to 1 V at the input.
template <int fixedSize, int fixedCapacitors, int fixedInductors>
void CircuitNetwork::reduce() noexcept
{
    const int n = fixedSize >= 0 ? fixedSize : nodeCount + 1;
    const int caps = fixedCapacitors >= 0 ? fixedCapacitors : capacitorCount;
    const int k = caps + (fixedInductors >= 0 ? fixedInductors : inductorCount);
    const int columns = k + 1;
    const auto element = [this, caps] (int e) -> const Reactive& {
        return e < caps ? capacitors[(size_t) e] : inductors[(size_t) (e - caps)];
    };

    // All of the reduced system's sources solved at once: z[i][e] is solution entry i for
    // source e. The same operations in the same order as one substitution per source, but the
    // innermost loop runs across sources (independent, so it vectorises) and the zeros of the
    // sparse factors are skipped.
    double source[matrixSize][maxReduced] {};
    for (int e = 0; e < k; ++e)
    {
        if (element (e).a > 0)
            source[element (e).a - 1][e] += 1.0;
        if (element (e).b > 0)
            source[element (e).b - 1][e] -= 1.0;
    }
    source[nodeCount][k] = 1.0;

    double z[matrixSize][maxReduced];
    for (int i = 0; i < n; ++i)
    {
        for (int e = 0; e < columns; ++e)
            z[i][e] = source[perm[i]][e];
        for (int c = 0; c < i; ++c)
        {
            const double l = lu[i][c];
            if (l != 0.0)
                for (int e = 0; e < columns; ++e)
                    z[i][e] -= l * z[c][e];
        }
    }
    for (int i = n - 1; i >= 0; --i)
    {
        for (int c = i + 1; c < n; ++c)
        {
            const double u = lu[i][c];
            if (u != 0.0)
                for (int e = 0; e < columns; ++e)
                    z[i][e] -= u * z[c][e];
        }
        // Divides only once every later row has been subtracted, as in substitute().
        for (int e = 0; e < columns; ++e)
            z[i][e] /= lu[i][i];
    }

    const auto voltage = [&z] (int node, int e) { return node > 0 ? z[node - 1][e] : 0.0; };
    for (int e = 0; e < columns; ++e)
    {
        for (int f = 0; f < k; ++f)
            reducedBase[f][e] = voltage (element (f).a, e) - voltage (element (f).b, e);
        reducedBase[k][e] = voltage (outputNode, e);
    }
    // Keeps the node voltages too, from which extendToAdjustable() later reads the voltages across
    // the resistors.
    for (int i = 0; i < n; ++i)
        for (int e = 0; e < columns; ++e)
            builtSolution[i][e] = z[i][e];

    double conductance[maxInductors];
    for (int j = 0; j < inductorCount; ++j)
        conductance[j] = inductors[(size_t) j].conductance;
    // These are the conductances just stamped by build(), so the base and reducedBase agree.
    takeAsBase (conductance);
}

// Picks the copy of retuneReduced() whose loop sizes are known to the compiler. The node count
// plays no part, as the reduced matrix depends only on the number of reactive elements.
inline void CircuitNetwork::retuneAnyLayout() noexcept
{
    if (capacitorCount == 4 && inductorCount == 1)
        return retuneReduced<4, 1>();
    if (capacitorCount == 3 && inductorCount == 3)
        return retuneReduced<3, 3>();
    return retuneReduced<-1, -1>();
}

// To be called after an inductance has changed and before the next stepToOutput(). Resistors and
// capacitors stay as the last build or correction took them.
void CircuitNetwork::retuneInductors() noexcept
{
    retuneAnyLayout();
}

// Without FMA every operation rounds as in the baseline build.
#if JX_SIMD_AVX2 && (defined(__GNUC__) || defined(__clang__))
[[gnu::target ("avx2")]] void CircuitNetwork::retuneInductorsAvx2() noexcept
{
    retuneAnyLayout();
}
#else
void CircuitNetwork::retuneInductorsAvx2() noexcept
{
    retuneAnyLayout();
}
#endif

// Pass avx2 only where the processor supports it, since that variant may contain such
// instructions.
void CircuitNetwork::retuneInductors (SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        retuneInductorsAvx2();
    else
        retuneAnyLayout();
}

template <int fixedCapacitors, int fixedInductors>
inline void CircuitNetwork::retuneReduced() noexcept
{
    // With D the conductance changes since build and S0 the reduced solution then, Woodbury's
    // identity gives S = S0 - S0[:, L] (I + D S0[L, L])^-1 D S0[L, :]: the inductors' own
    // columns and rows of S0 are all it needs.
    const int first = fixedCapacitors >= 0 ? fixedCapacitors : capacitorCount;
    const int m = fixedInductors >= 0 ? fixedInductors : inductorCount;
    const int k = first + m;
    ++retuneCount;

    double d[maxInductors] {};
    bool changed = false;
    for (int j = 0; j < m; ++j)
    {
        auto& l = inductors[(size_t) j];
        l.conductance = 1.0 / (2.0 * l.value * rate);
        // Taken against the base rather than the previous retune, so any number of retunes starts
        // from the same numbers.
        d[j] = l.conductance - baseInductorConductance[j];
        changed = changed || d[j] != 0.0;
    }

    if (! changed)
    {
        // The copy is needed even without a change, because an earlier retune may have left other
        // values in reducedBySource. A circuit without inductors also ends here.
        for (int e = 0; e <= k; ++e)
            for (int f = 0; f <= k; ++f)
                reducedBySource[e][f] = baseBySource[e][f];
        return;
    }

    // Solve (I + D S0[L, L]) Y = D S0[L, :] by elimination with partial pivoting.
    double c[maxInductors][maxInductors];
    double y[maxInductors][maxReduced];
    for (int i = 0; i < m; ++i)
    {
        // The same scheme as for the resistors in correctReduced(), but over the inductors, whose
        // rows and columns start at first.
        for (int j = 0; j < m; ++j)
            c[i][j] = (i == j ? 1.0 : 0.0) + d[i] * reducedBase[first + i][first + j];
        for (int e = 0; e <= k; ++e)
            y[i][e] = d[i] * reducedBase[first + i][e];
    }
    for (int j = 0; j < m; ++j)
    {
        int pivot = j;
        for (int r = j + 1; r < m; ++r)
            if (std::abs (c[r][j]) > std::abs (c[pivot][j]))
                pivot = r;
        if (pivot != j)
        {
            // Both sides swap together, so each equation keeps its right-hand side.
            std::swap (c[j], c[pivot]);
            std::swap (y[j], y[pivot]);
        }
        for (int r = j + 1; r < m; ++r)
        {
            const double f = c[r][j] / c[j][j];
            if (f == 0.0)
                continue;
            for (int cc = j; cc < m; ++cc)
                c[r][cc] -= f * c[j][cc];
            for (int e = 0; e <= k; ++e)
                y[r][e] -= f * y[j][e];
        }
    }
    // Each entry takes its terms in the same order as one sum per entry would, but the loops
    // run along the rows, over independent entries (whole registers on the wider paths).
    for (int j = m - 1; j >= 0; --j)
    {
        for (int cc = j + 1; cc < m; ++cc)
            for (int e = 0; e <= k; ++e)
                y[j][e] -= c[j][cc] * y[cc][e];
        for (int e = 0; e <= k; ++e)
            y[j][e] /= c[j][j];
    }

    // Row by row of the result, so that the innermost loop runs along memory over independent
    // entries; each entry still sums its terms in inductor order.
    for (int e = 0; e <= k; ++e)
    {
        alignas (16) double correction[reducedStride] {};
        // inductorColumns[j] is the column of inductor j laid out along memory; scaled by y[j][e]
        // and summed, it gives what source e's responses have to lose.
        for (int j = 0; j < m; ++j)
            for (int f = 0; f <= k; ++f)
                correction[f] += inductorColumns[j][f] * y[j][e];
        for (int f = 0; f <= k; ++f)
            reducedBySource[e][f] = baseBySource[e][f] - correction[f];
    }
}

// Advances one sample and returns the voltage at outputNode. Unlike step() it leaves x alone, so
// the other node voltages are not updated.
double CircuitNetwork::stepToOutput (double vin) noexcept
{
    // The two layouts in use get their own fully unrolled copy of the same arithmetic.
    if (capacitorCount == 4 && inductorCount == 1)
        return stepReduced<4, 1> (vin);
    if (capacitorCount == 3 && inductorCount == 3)
        return stepReduced<3, 3> (vin);
    return stepReduced<-1, -1> (vin);
}

// Does the trapezoidal update of step() with one small matrix product in place of the full solve.
// With 4 capacitors and 1 inductor that is 6 sources times 6 voltages, or 36 products.
template <int fixedCapacitors, int fixedInductors>
double CircuitNetwork::stepReduced (double vin) noexcept
{
    ++stepCount;
    const int caps = fixedCapacitors >= 0 ? fixedCapacitors : capacitorCount;
    const int coils = fixedInductors >= 0 ? fixedInductors : inductorCount;
    const int k = caps + coils;
    double source[maxReduced];
    for (int i = 0; i < caps; ++i)
    {
        auto& c = capacitors[(size_t) i];
        c.history = c.conductance * c.voltage + c.current;
        source[i] = c.history;
    }
    for (int i = 0; i < coils; ++i)
    {
        auto& l = inductors[(size_t) i];
        l.history = l.conductance * l.voltage + l.current;
        source[caps + i] = -l.history;   // an inductor's companion drives the other way
    }
    source[k] = vin;

    // Sources outside, elements inside: each voltage still sums its terms in source order, but
    // the inner loop runs over independent sums.
    alignas (16) double voltage[reducedStride] {};
    for (int e = 0; e <= k; ++e)
    {
        const double drive = source[e];
        int f = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128d drives = _mm_set1_pd (drive);
        // Takes two voltages at a time; with k = 6 it covers 0 to 5 and the plain loop below does
        // the last. The aligned loads need every row of reducedBySource to start on a 16-byte
        // boundary.
        for (; f + 1 <= k; f += 2)
            _mm_store_pd (&voltage[f], _mm_add_pd (_mm_load_pd (&voltage[f]), _mm_mul_pd (_mm_load_pd (&reducedBySource[e][f]), drives)));
#endif
        for (; f <= k; ++f)
            voltage[f] += reducedBySource[e][f] * drive;
    }

    // The voltages are complete only once every source has been added, so the elements take them
    // after the loop.
    for (int i = 0; i < caps; ++i)
    {
        auto& c = capacitors[(size_t) i];
        c.voltage = voltage[i];
        c.current = c.conductance * c.voltage - c.history;
    }
    for (int i = 0; i < coils; ++i)
    {
        auto& l = inductors[(size_t) i];
        l.voltage = voltage[caps + i];
        l.current = l.conductance * l.voltage + l.history;
    }
    return voltage[k];
}

// Returns the steady-state gain from the input to the given node at hz, as a magnitude without
// phase. It solves the circuit anew from the present element values and uses neither sample rate,
// factors nor signal state. With two equal resistors as a divider, the middle node gives 0.5. hz
// must be above 0 if there are inductors, as their admittance divides by it.
double CircuitNetwork::responseAt (double hz, int node) const noexcept
{
    using Complex = std::complex<double>;
    if (node < 1 || node > nodeCount)
        return std::numeric_limits<double>::quiet_NaN();
    const int n = nodeCount + 1;
    const double w = 2.0 * std::numbers::pi * hz;

    Complex y[matrixSize][matrixSize] {};
    Complex b[matrixSize] {};

    for (int i = 0; i < resistorCount; ++i)
        stamp (y, resistors[(size_t) i].a, resistors[(size_t) i].b, Complex (1.0 / resistors[(size_t) i].ohms, 0.0));
    // Here the elements have their exact admittances, j w C for a capacitor and -j / (w L) for an
    // inductor, not the trapezoidal conductances of build().
    for (int i = 0; i < capacitorCount; ++i)
        stamp (y, capacitors[(size_t) i].a, capacitors[(size_t) i].b, Complex (0.0, w * capacitors[(size_t) i].value));
    for (int i = 0; i < inductorCount; ++i)
        stamp (y, inductors[(size_t) i].a, inductors[(size_t) i].b, Complex (0.0, -1.0 / (w * inductors[(size_t) i].value)));
    y[nodeCount][inputNode - 1] = 1.0;
    y[inputNode - 1][nodeCount] = 1.0;
    // The input is 1 V, so the voltage at a node is the gain itself.
    b[nodeCount] = 1.0;

    for (int j = 0; j < n; ++j)
    {
        int pivot = j;
        double largest = std::hypot (y[j][j].real(), y[j][j].imag());
        for (int r = j + 1; r < n; ++r)
        {
            const double size = std::hypot (y[r][j].real(), y[r][j].imag());
            if (size > largest)
            {
                largest = size;
                pivot = r;
            }
        }
        if (pivot != j)
        {
            for (int c = 0; c < n; ++c)
                std::swap (y[j][c], y[pivot][c]);
            // The right-hand side is eliminated along with the matrix, so its entries have to
            // follow the row swaps.
            std::swap (b[j], b[pivot]);
        }
        for (int r = j + 1; r < n; ++r)
        {
            if (y[r][j] == Complex {})
                continue;
            const Complex f = y[r][j] / y[j][j];
            for (int c = j; c < n; ++c)
                y[r][c] -= f * y[j][c];
            b[r] -= f * b[j];
        }
    }

    Complex solution[matrixSize] {};
    for (int i = n - 1; i >= 0; --i)
    {
        Complex sum = b[i];
        for (int c = i + 1; c < n; ++c)
            sum -= y[i][c] * solution[c];
        // An unusable pivot gives NaN here, which carries into the results computed from it.
        solution[i] = divideScaled (sum, y[i][i]);
    }
    const Complex v = solution[node - 1];
    return std::hypot (v.real(), v.imag());
}
} // namespace jx::kiv
