"""Compact functions: adaptive sums of bicubic Hermite terms approximating f(x, y) on a rectangle
to a tolerance, evaluated with NumPy on all cores."""

import os
from typing import Any, Callable, Dict, Literal, Optional, Tuple, TypedDict, Union, overload

from dask.array.core import Array as DaskArray
import numpy as np
import numpy.typing as npt

Output = Literal["value", "dx", "dy", "dxx", "dxy", "dyy", "dxxx", "dxxy", "dxyy", "dyyy"]
StoredFormat = Literal["bits", "compact"]
OutsidePolicy = Literal["nan", "extrapolate"]
PlotKind = Literal["value", "nodes", "error", "surface"]
# The overloads of evaluation list the narrower inputs first: a number or a Dask array is array-like
# too, which mypy flags as overlapping overloads ("type: ignore[misc]" on those).
Interval = Tuple[float, float]
Scalar = Union[float, int, bool, np.floating, np.integer, np.bool_]
Points = npt.ArrayLike
Path = Union[str, os.PathLike[str]]

class Bounds(TypedDict):
    value: Interval
    dx: Interval
    dy: Interval

class Enclosure(TypedDict):
    value: Interval
    dx: Interval
    dy: Interval
    dxx: Interval
    dxy: Interval
    dyy: Interval
    dxxx: Interval
    dxxy: Interval
    dxyy: Interval
    dyyy: Interval

SignAnswer = Union[Tuple[Literal[True], None], Tuple[Literal[False], Tuple[float, float]], Tuple[None, None]]

class FormatError(ValueError):
    """Stored data that no reader accepts: damaged, truncated or of another kind."""

class ToleranceWarning(UserWarning):
    """A result misses its tolerance: the error measured in memory, in its stored form or at the data
    exceeds it."""

class Function:
    """A compact function of x and y on its rectangle; immutable, safe to share between threads."""

    @property
    def rect(self) -> Tuple[float, float, float, float]: ...
    @property
    def quantum(self) -> float: ...
    @property
    def outside(self) -> OutsidePolicy: ...
    def with_outside(self, policy: OutsidePolicy) -> Function: ...
    @overload
    def __call__(self, x: Scalar, y: Scalar, *, threads: Optional[int] = None) -> float: ...  # type: ignore[misc]
    # A dask.array for x or y gives a dask.array, evaluated block by block.
    @overload
    def __call__(  # type: ignore[misc]
        self, x: DaskArray, y: Union[DaskArray, Points], *, threads: Optional[int] = None
    ) -> DaskArray: ...
    @overload
    def __call__(self, x: Points, y: DaskArray, *, threads: Optional[int] = None) -> DaskArray: ...  # type: ignore[misc]
    @overload
    def __call__(self, x: Points, y: Points, *, threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
    @overload
    def eval(self, x: Scalar, y: Scalar, what: Output = "value", *, threads: Optional[int] = None) -> float: ...  # type: ignore[misc]
    @overload
    def eval(
        self, x: Points, y: Points, what: Output = "value", *, threads: Optional[int] = None
    ) -> npt.NDArray[np.float64]: ...
    @overload
    def eval_all(self, x: Scalar, y: Scalar, *, threads: Optional[int] = None) -> dict[str, float]: ...  # type: ignore[misc]
    @overload
    def eval_all(
        self, x: Points, y: Points, *, threads: Optional[int] = None
    ) -> dict[str, npt.NDArray[np.float64]]: ...
    def bounds(self, xbox: Interval, ybox: Interval) -> Bounds: ...
    def enclose(self, xbox: Interval, ybox: Interval) -> Enclosure: ...
    def is_above(self, xbox: Interval, ybox: Interval, c: float = 0.0, depth: int = 4) -> SignAnswer: ...
    def is_below(self, xbox: Interval, ybox: Interval, c: float = 0.0, depth: int = 4) -> SignAnswer: ...
    def save(self, path: Path, format: StoredFormat = "bits") -> None: ...
    def to_bytes(self, format: StoredFormat = "bits") -> bytes: ...
    def info(self) -> Dict[str, Any]: ...
    def nodes(self) -> npt.NDArray[np.void]: ...
    @overload
    def plot(
        self,
        kind: PlotKind = "value",
        path: None = None,
        *,
        size: Optional[str] = None,
        dpi: Optional[float] = None,
        font_size: Optional[float] = None,
        aspect: Optional[Literal["equal", "auto"]] = None,
        title: Optional[str] = None,
        xlabel: Optional[str] = None,
        ylabel: Optional[str] = None,
        grid: Optional[int] = None,
        what: Optional[Output] = None,
        f: Optional[str] = None,
        view: Optional[Tuple[float, float]] = None,
        nodes: bool = False,
    ) -> bytes: ...
    @overload
    def plot(
        self,
        kind: PlotKind,
        path: Path,
        *,
        size: Optional[str] = None,
        dpi: Optional[float] = None,
        font_size: Optional[float] = None,
        aspect: Optional[Literal["equal", "auto"]] = None,
        title: Optional[str] = None,
        xlabel: Optional[str] = None,
        ylabel: Optional[str] = None,
        grid: Optional[int] = None,
        what: Optional[Output] = None,
        f: Optional[str] = None,
        view: Optional[Tuple[float, float]] = None,
        nodes: bool = False,
    ) -> None: ...
    def _repr_png_(self) -> bytes: ...
    def __len__(self) -> int: ...
    def __reduce__(self) -> Tuple[Callable[[bytes], "Function"], Tuple[bytes]]: ...
    def __copy__(self) -> "Function": ...
    def __deepcopy__(self, memo: Dict[int, Any]) -> "Function": ...
    def compile(self) -> CompiledFunction: ...

class Extremum(TypedDict):
    value: float
    x: float
    y: float
    bound: float
    certified: bool

class Contour(TypedDict):
    level: float
    lines: list[npt.NDArray[np.float64]]
    distance: float
    square: Tuple[float, float]
    undecided: list[Tuple[float, float, float, float]]

class CompiledFunction:
    """A Function compiled into one bicubic per cell; immutable, safe to share between threads."""

    @property
    def rect(self) -> Tuple[float, float, float, float]: ...
    @property
    def outside(self) -> OutsidePolicy: ...
    @property
    def cells(self) -> int: ...
    @property
    def nbytes(self) -> int: ...
    @overload
    def __call__(self, x: Scalar, y: Scalar, *, threads: Optional[int] = None) -> float: ...  # type: ignore[misc]
    @overload
    def __call__(self, x: Points, y: Points, *, threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
    @overload
    def eval(self, x: Scalar, y: Scalar, what: Output = "value", *, threads: Optional[int] = None) -> float: ...  # type: ignore[misc]
    @overload
    def eval(
        self, x: Points, y: Points, what: Output = "value", *, threads: Optional[int] = None
    ) -> npt.NDArray[np.float64]: ...
    @overload
    def eval_all(self, x: Scalar, y: Scalar, *, threads: Optional[int] = None) -> dict[str, float]: ...  # type: ignore[misc]
    @overload
    def eval_all(
        self, x: Points, y: Points, *, threads: Optional[int] = None
    ) -> dict[str, npt.NDArray[np.float64]]: ...
    def integrate(self, xbox: Optional[Interval] = None, ybox: Optional[Interval] = None) -> float: ...
    def maximum(self, xbox: Optional[Interval] = None, ybox: Optional[Interval] = None, tol: float = 0.0) -> Extremum: ...
    def minimum(self, xbox: Optional[Interval] = None, ybox: Optional[Interval] = None, tol: float = 0.0) -> Extremum: ...
    def range(self, xbox: Optional[Interval] = None, ybox: Optional[Interval] = None) -> Bounds: ...
    def contour(self, level: float, *, resolution: int = 2, depth: int = 8) -> Contour: ...
    def __reduce__(self) -> Tuple[Callable[[Function], "CompiledFunction"], Tuple[Function]]: ...
    def __copy__(self) -> "CompiledFunction": ...
    def __deepcopy__(self, memo: Dict[int, Any]) -> "CompiledFunction": ...

def approximate(
    f: Union[str, Callable[[float, float], float]],
    rect: Tuple[float, float, float, float],
    tol: float,
    *,
    fx: Union[str, Callable[[float, float], float], None] = None,
    fy: Union[str, Callable[[float, float], float], None] = None,
    fxy: Union[str, Callable[[float, float], float], None] = None,
    max_nodes: int = 4000000,
    max_seconds: float = 60.0,
    quantum: Literal["certified", "half-tolerance"] = "certified",
    check_grid: int = 101,
    trust_derivatives: bool = False,
    with_report: bool = False,
) -> Any: ...
def load(path: Path) -> Function: ...
def from_bytes(data: Union[bytes, bytearray, memoryview]) -> Function: ...
def dump(fx: Function, fy: Function, fz: Function) -> str: ...
def from_grid(
    x: Optional[Points],
    y: Optional[Points],
    z: Points,
    tol: float,
    *,
    valid_only: bool = False,
    no_data: Optional[float] = None,
    threads: int = 0,
) -> Tuple[Function, Dict[str, Any]]: ...
def from_values(
    f: Callable[[npt.NDArray[np.float64], npt.NDArray[np.float64]], Points],
    rect: Tuple[float, float, float, float],
    tol: float,
    *,
    max_samples: int = 1025,
    threads: int = 0,
) -> Tuple[Function, Dict[str, Any]]: ...

class SurfaceCheck(TypedDict):
    max_distance: float
    u: float
    v: float
    within_tolerance: bool

class SurfaceJets(TypedDict):
    point: npt.NDArray[np.float64]
    du: npt.NDArray[np.float64]
    dv: npt.NDArray[np.float64]
    duu: npt.NDArray[np.float64]
    duv: npt.NDArray[np.float64]
    dvv: npt.NDArray[np.float64]
    normal: npt.NDArray[np.float64]
    k1: Union[float, npt.NDArray[np.float64]]
    k2: Union[float, npt.NDArray[np.float64]]

class Surface:
    """A parametric surface (X, Y, Z)(u, v) approximated to a bound on the 3-D distance."""
    def __init__(self, x: str, y: str, z: str, rect: Tuple[float, float, float, float], tol: float) -> None: ...
    def __call__(self, u: Points, v: Points, *, threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
    def evaluate(self, u: Points, v: Points, *, threads: Optional[int] = None) -> SurfaceJets: ...
    @property
    def x(self) -> Function: ...
    @property
    def y(self) -> Function: ...
    @property
    def z(self) -> Function: ...
    @property
    def rect(self) -> Tuple[float, float, float, float]: ...
    @property
    def tolerance(self) -> float: ...
    @property
    def check(self) -> SurfaceCheck: ...
    @property
    def node_count(self) -> int: ...
    def dump(self) -> str: ...
    def to_bytes(self) -> bytes: ...
    def save(self, path: Path) -> None: ...
    @staticmethod
    def load(path: Path) -> "Surface": ...
    @staticmethod
    def from_bytes(data: bytes) -> "Surface": ...
    def __getstate__(self) -> bytes: ...
    def __setstate__(self, state: bytes) -> None: ...

class MosaicError(RuntimeError):
    """Tiles of a mosaic that could not be built; no index was written."""
    failed: list[Tuple[Optional[int], Optional[int], str]]

class BorderJump(TypedDict):
    at_samples: float
    between_samples: float

class MosaicReport(TypedDict):
    max_error: float
    within_tolerance: bool
    tiles: Tuple[int, int]
    nodes: int
    stored_bytes: int
    border_jump: BorderJump

class Mosaic:
    """A grid of compact functions, one per tile of a raster or array; evaluated by tile."""
    @staticmethod
    def load(path: Path) -> "Mosaic": ...
    @staticmethod
    def build(
        raster: Union[Path, Tuple[Points, Points, Points]],
        tol: float,
        tile: Tuple[int, int] = (1024, 1024),
        out: Optional[Path] = None,
        client: Any = None,
        *,
        band: int = 1,
        valid_only: bool = False,
        no_data: Optional[float] = None,
        threads: Optional[int] = None,
        retries: int = 2,
    ) -> Tuple["Mosaic", MosaicReport]: ...
    # A dask.array for x or y gives a dask.array, evaluated block by block.
    def __call__(self, x: Any, y: Any, *, threads: Optional[int] = None) -> Any: ...
    def eval(self, x: Any, y: Any, what: Output = "value", *, threads: Optional[int] = None) -> Any: ...
    def tile(self, row: int, column: int) -> Function: ...
    @property
    def tiles(self) -> Tuple[int, int]: ...
    @property
    def x_borders(self) -> list[float]: ...
    @property
    def y_borders(self) -> list[float]: ...
    @property
    def rect(self) -> Tuple[float, float, float, float]: ...
    @property
    def tolerance(self) -> float: ...
    @property
    def max_error(self) -> float: ...
    @property
    def geotransform(self) -> Optional[Tuple[float, float, float, float, float, float]]: ...
    @property
    def index_path(self) -> str: ...
    @property
    def outside(self) -> OutsidePolicy: ...
    def with_outside(self, policy: OutsidePolicy) -> "Mosaic": ...
    def __reduce__(self) -> Tuple[Any, ...]: ...
