import os
from typing import Generic, Iterable, List, Optional, Tuple, TypeVar, Union

import numpy as np
import numpy.typing as npt

__version__: str
DEFAULT_MINSIZE: int
MDA_TYPES: Tuple[str, ...]

_Real = Union[float, int, np.floating, np.integer, np.bool_]
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

def modesplit(x: npt.ArrayLike, threshold: _Real, minsize: int = ...) -> float: ...
def modesplit_many(
    samples: Union[npt.ArrayLike, Iterable[npt.ArrayLike]],
    threshold: _Real,
    minsize: int = ...,
    workers: Optional[int] = ...,
) -> npt.NDArray[np.float64]: ...
_F = TypeVar("_F")
_B = TypeVar("_B")
_I = TypeVar("_I")

class ModesplitTestResult(Generic[_F, _B, _I]):
    statistic: _F
    pvalue: _F
    cutpoint: _F
    threshold: _F
    reject: _B
    n: _I
    window: _I
    left_count: _I
    source: str
    resolution: _F
    unchecked_n: _B
    def __init__(
        self,
        statistic: _F,
        pvalue: _F,
        cutpoint: _F,
        threshold: _F,
        reject: _B,
        n: _I,
        window: _I,
        left_count: _I,
        source: str,
        resolution: _F,
        unchecked_n: _B,
    ) -> None: ...

def modesplit_test(
    x: npt.ArrayLike,
    alpha: _Real = ...,
    null: str = ...,
    minsize: int = ...,
    simulate: int = ...,
    seed: Optional[int] = ...,
    nan_policy: str = ...,
    ties: str = ...,
) -> ModesplitTestResult[float, bool, int]: ...
def modesplit_test_many(
    samples: Union[npt.ArrayLike, Iterable[npt.ArrayLike]],
    alpha: _Real = ...,
    null: str = ...,
    minsize: int = ...,
    simulate: int = ...,
    seed: Optional[int] = ...,
    nan_policy: str = ...,
    ties: str = ...,
    workers: Optional[int] = ...,
) -> ModesplitTestResult[
    npt.NDArray[np.float64], npt.NDArray[np.bool_], npt.NDArray[np.int64]
]: ...
class ModesplitModesResult:
    cutpoints: npt.NDArray[np.float64]
    labels: npt.NDArray[np.int64]
    pvalues: npt.NDArray[np.float64]
    statistics: npt.NDArray[np.float64]
    sizes: npt.NDArray[np.int64]
    n: int
    resolution: float
    resolutions: npt.NDArray[np.float64]
    def __init__(
        self,
        cutpoints: npt.NDArray[np.float64],
        labels: npt.NDArray[np.int64],
        pvalues: npt.NDArray[np.float64],
        statistics: npt.NDArray[np.float64],
        sizes: npt.NDArray[np.int64],
        n: int,
        resolution: float,
        resolutions: npt.NDArray[np.float64],
    ) -> None: ...

def modesplit_modes(
    x: npt.ArrayLike,
    alpha: _Real = ...,
    null: str = ...,
    minsize: int = ...,
    max_modes: Optional[int] = ...,
    nan_policy: str = ...,
    ties: str = ...,
    pvalues: Optional[bool] = ...,
) -> ModesplitModesResult: ...
def modesplit_modes_many(
    samples: Union[npt.ArrayLike, Iterable[npt.ArrayLike]],
    alpha: _Real = ...,
    null: str = ...,
    minsize: int = ...,
    max_modes: Optional[int] = ...,
    nan_policy: str = ...,
    ties: str = ...,
    pvalues: Optional[bool] = ...,
    workers: Optional[int] = ...,
) -> List[ModesplitModesResult]: ...
def modesplit_untie(x: npt.ArrayLike) -> Tuple[npt.NDArray[np.float64], float]: ...
def threshold(n: int, alpha: _Real, null: str = ...) -> float: ...
def isotonic(
    values: npt.ArrayLike, weights: Optional[npt.ArrayLike] = ...
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def isotonic_updown(
    values: npt.ArrayLike, weights: Optional[npt.ArrayLike] = ...
) -> npt.NDArray[np.float64]: ...
def isotonic_downup(
    values: npt.ArrayLike, weights: Optional[npt.ArrayLike] = ...
) -> npt.NDArray[np.float64]: ...
def read_mda(path: _Path) -> npt.NDArray[np.float64]: ...
def write_mda(path: _Path, array: npt.ArrayLike, dtype: str = ...) -> None: ...
def mda_info(path: _Path) -> Tuple[str, Tuple[int, ...]]: ...
