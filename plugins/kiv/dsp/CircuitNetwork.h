#pragma once

#include "shell/dsp/SimdPath.h"

#include <array>

namespace jx::kiv
{
/**
    A small linear circuit of resistors, capacitors and inductors driven by one ideal voltage
    source, stepped sample by sample by modified nodal analysis with trapezoidal companion
    models. The matrix depends only on the component values and the rate, so it is factored
    when a value changes and each sample is a substitution.

    Besides the full node solution (`step`), the network keeps the solution reduced to what a
    sample needs: the voltages across its reactive elements and at one output node, as a small
    matrix over the element histories and the source (`stepToOutput`). A saturating inductor
    that changes its value then costs an exact low-rank correction of that matrix
    (`retuneInductors`) instead of a new factorisation.

    Nodes count from 1; node 0 is ground and has no row. Element current flows from a to b.
*/
class CircuitNetwork
{
public:
    static constexpr int maxNodes = 18;
    static constexpr int maxResistors = 18;
    static constexpr int maxCapacitors = 8;
    static constexpr int maxInductors = 4;
    static constexpr int matrixSize = maxNodes + 1;   // node rows and the source row
    static constexpr int maxReduced = maxCapacitors + maxInductors + 1;
    static constexpr int maxAdjustable = 8;
    // How far an adjustable conductance may move from its last build before rebuild builds anew:
    // within it the correction stays at rounding level.
    static constexpr double correctionRange = 2.0;

    struct Resistor
    {
        int a = 0, b = 0;
        double ohms = 1.0;
    };

    struct Reactive
    {
        int a = 0, b = 0;
        double value = 0.0;         // farad or henry
        double conductance = 0.0;   // of the companion model
        double voltage = 0.0;
        double current = 0.0;
        double history = 0.0;       // the companion's source
    };

    double rate = 96000.0;
    int nodeCount = 0;
    int inputNode = 1;
    int outputNode = 0;   // the node stepToOutput returns (0: none)
    int resistorCount = 0, capacitorCount = 0, inductorCount = 0;
    std::array<Resistor, maxResistors> resistors {};
    std::array<Reactive, maxCapacitors> capacitors {};
    std::array<Reactive, maxInductors> inductors {};

    double matrix[matrixSize][matrixSize] {};
    double lu[matrixSize][matrixSize] {};
    double rhs[matrixSize] {};
    double x[matrixSize] {};   // node voltages, then the source current
    int perm[matrixSize] {};

    /** Voltages and currents of every reactive element and the solution to 0. */
    void resetState() noexcept;

    /** Assembles the matrix from the present values and factors it. After every change of a
        value, of the rate or of the node layout. Element states carry on. */
    void build() noexcept;

    /** As build, after values changed; when only adjustable resistors (within correctionRange
        of the last build) and inductors moved, by a low-rank correction of the last build's
        reduced solution instead, which agrees with build within rounding. */
    void rebuild() noexcept;

    /** False: rebuild always builds (to compare the two). */
    bool correctsRebuilds = true;

    /** One sample with source voltage vin; x then holds the node voltages (after a correction
        by rebuild, it builds first: it needs the full factors). */
    void step (double vin) noexcept;

    /** One sample with source voltage vin, as step but solving only what the next sample and
        the output need; returns the output node's voltage. x is not written. */
    double stepToOutput (double vin) noexcept;

    /** After inductor values changed since build: brings the reduced solution to the new
        values exactly (a low-rank update of the last factorisation), as build would. */
    void retuneInductors() noexcept;

    /** retuneInductors built for this instruction set (the processor must run it): the same
        bits, the wider registers take the correction's rows in fewer instructions. */
    void retuneInductors (SimdPath path) noexcept;

    /** How often the network was factored, retuned and stepped since it was made (for
        measurements). */
    long long buildCount = 0;
    long long correctionCount = 0;
    long long retuneCount = 0;
    long long stepCount = 0;

    /** Magnitude of the voltage at a node (1-based) for a 1-V source at the input node, from
        the present values; changes nothing. */
    [[nodiscard]] double responseAt (double hz, int node) const noexcept;

    /** Empties the element lists; the netlist is then added element by element. */
    void clearElements() noexcept;
    int addResistor (int a, int b, double ohms) noexcept;
    int addCapacitor (int a, int b, double farad) noexcept;
    int addInductor (int a, int b, double henry) noexcept;

    /** Marks a resistor that changes often (a pot's part), which rebuild then corrects for. */
    void makeAdjustable (int resistor) noexcept;

private:
    void substitute (const double* source, double* solution) const noexcept;
    // The two layouts in use get their own fully unrolled copies (-1: any layout).
    template <int fixedSize>
    void factor() noexcept;
    template <int fixedSize, int fixedCapacitors, int fixedInductors>
    void reduce() noexcept;
    template <int fixedCapacitors, int fixedInductors>
    double stepReduced (double vin) noexcept;
    // Inlined into a build for each instruction set.
    template <int fixedCapacitors, int fixedInductors>
    [[gnu::always_inline]] void retuneReduced() noexcept;
    [[gnu::always_inline]] void retuneAnyLayout() noexcept;
    void retuneInductorsAvx2() noexcept;

    [[nodiscard]] int reactiveCount() const noexcept { return capacitorCount + inductorCount; }
    // True when only adjustable resistors (within correctionRange) and inductors moved since the
    // build; change then holds each adjustable resistor's conductance change.
    [[nodiscard]] bool onlyAdjustmentsSinceBuild (double* change) const noexcept;
    bool correct (const double* change) noexcept;
    static constexpr int fewPorts = 3;   // corrections over more moved resistors take them all
    template <int fixedCapacitors, int fixedInductors, int fixedAdjustable>
    bool correctFor (const int* port, const double* d, int ports) noexcept;
    // Over m moved resistors (ports: their rows and columns in extended), or over all of them in
    // order.
    template <int caps, int coils, int m, bool allInOrder = false>
    bool correctReduced (const int* ports, const double* d, int count) noexcept;
    void extendToAdjustable() noexcept;
    void takeAsBase (const double* inductorConductance) noexcept;

    // The reduced solution: row f < reactiveCount() gives element f's voltage (capacitors, then
    // inductors), the last row the output node's; column e < reactiveCount() is element e's
    // companion source, the last column the source voltage.
    double reducedBase[maxReduced][maxReduced] {};   // as factored by build
    // With the inductors as they are now, [e][f]; rows of an even length on 16-byte boundaries,
    // so that a sample's sums run two entries to an instruction.
    static constexpr int reducedStride = maxReduced + 1;
    alignas (16) double reducedBySource[maxReduced][reducedStride] {};
    alignas (16) double baseBySource[maxReduced][reducedStride] {};      // reducedBase as [e][f]
    alignas (16) double inductorColumns[maxInductors][reducedStride] {};   // reducedBase's inductor columns as [j][f]
    double baseInductorConductance[maxInductors] {};

    // What the last build saw, so that rebuild knows whether a correction can follow it.
    int adjustableCount = 0;
    int adjustable[maxAdjustable] {};   // resistor indices
    bool builtValid = false, extendedValid = false;
    bool factorsCurrent = true;   // false after a correction: lu is the last build's
    double builtRate = 0.0;
    std::array<int, 3> builtNodes {};   // node count, input and output node
    double builtOhms[maxResistors] {};
    double builtConductance[maxAdjustable] {};   // of the adjustable resistors
    double builtCapacitors[maxCapacitors] {};
    double builtInductorConductance[maxInductors] {};
    // The last build's solution for each column of reducedBase, node by node (the source
    // current last), and the reduced solution extended by the adjustable resistors: rows after
    // the output are their voltages, columns after the source their currents (into a, out of b).
    static constexpr int extendedSize = maxReduced + maxAdjustable;
    double builtSolution[matrixSize][maxReduced] {};
    double extended[extendedSize][extendedSize] {};
};
} // namespace jx::kiv
