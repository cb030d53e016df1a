"""Types of the eqvora package: the native classes, re-exported, and InternalFailure."""

from .eqvora import (
    ECC as ECC,
    ECCs as ECCs,
    Argument as Argument,
    Circ as Circ,
    Evaluator as Evaluator,
    Gate as Gate,
    IdentityCirc as IdentityCirc,
    IdentityProver as IdentityProver,
    Instr as Instr,
    Instruction as Instruction,
    Proof as Proof,
    RawECCs as RawECCs,
    StateVec as StateVec,
    __all__ as __all__,
    _InternalFailure,
)

from ._gates import builtin_gates as builtin_gates
from ._stdout import quiet as quiet
from ._certification import Certification as Certification
from ._optimize_api import optimize as optimize

InternalFailure = _InternalFailure
__version__: str
