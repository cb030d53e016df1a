"""The default job of `make demo`: shows the built-in gate library."""

import eqvora


def main() -> None:
    print("eqvora built-in gates")
    for gate_id in range(23):
        gate = _gate_by_id(gate_id)
        print(f"{gate_id:2d}  {str(gate):12s} qubits={gate.nqargs} matrix={gate.matrix.shape} adjoint={gate.adjoint()}")


def _gate_by_id(gate_id: int) -> "eqvora.Gate":
    names = ["i", "h", "x", "z", "y", "s", "sdg", "t", "tdg", "cx", "cz", "cy", "cs", "csdg", "swap",
             "t1/2", "tdg1/2", "rz(pi/3)", "rz(-pi/3)", "rz(pi/5)", "rz(-pi/5)", "rz(pi/16)", "rz(-pi/16)"]
    return eqvora.Gate.from_name(names[gate_id])


if __name__ == "__main__":
    main()
