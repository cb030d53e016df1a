"""The limits every reader of circuits applies, kept apart so that light modules can import them."""

# Qubits of an eqvora circuit.
MAX_QUBITS = 8
# The qubit argument byte of an instruction's unused position.
NO_QUBIT = 0xFF
