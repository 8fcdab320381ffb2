// Types of clients/js/veloriant.js, the page-side client of the Veloriant desktop shell.

/** A JSON value as commands take and give it. */
export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** What an event listener receives. */
export interface EventMessage<Payload = Json> {
  event: string;
  /** The subscription's id. */
  id: number;
  payload: Payload;
}

/** Ends a subscription. */
export type Unlisten = () => Promise<void>;

/** Payload of "propresenter:slide": the current and the next slide's text. */
export interface SlideEvent {
  current: string;
  next: string;
}

/** Payload of "propresenter:status". `message` is advice or an error text, or null. */
export interface StatusEvent {
  status: "connected" | "authed" | "disconnected" | "error";
  message: string | null;
}

export const SLIDE_EVENT: "propresenter:slide";
export const STATUS_EVENT: "propresenter:status";
export const RECONNECT_FIRST_DELAY_MS: number;
export const RECONNECT_MAX_DELAY_MS: number;

/** True when the page runs in the desktop shell's window. */
export function isDesktop(): boolean;

/** Resolves once the shell has marked the page; never resolves in a browser tab. */
export function whenDesktopReady(): Promise<void>;

/**
 * Calls a command by name ("plugin:<facility>|<command>" for the shell's facilities).
 * Resolves with its JSON result; rejects with its error text (a string).
 */
export function invoke<Result = Json>(cmd: string, args?: { [key: string]: Json }): Promise<Result>;

/** Subscribes to an event; resolves with the function that ends the subscription. */
export function listen<Payload = Json>(
  event: string,
  handler: (message: EventMessage<Payload>) => void
): Promise<Unlisten>;

/** Saves PNG bytes where the user chooses: true when written, false when cancelled. */
export function savePng(
  defaultName: string,
  bytes: Uint8Array | ArrayLike<number>
): Promise<boolean>;

/**
 * Reads one resource of ProPresenter's REST interface as JSON, for example
 * restGet("192.168.1.42:50001", "v1/status/slide").
 */
export function restGet<Result = Json>(host: string, path: string): Promise<Result>;

/** Starts the stage-display link to "host:port", replacing any running one. */
export function stageConnect(host: string, password: string): Promise<null>;

/** Ends the stage-display link, if one runs. */
export function stageDisconnect(): Promise<null>;

/**
 * Starts the link to ProPresenter's official network API (7.9 and later) at "host:port",
 * replacing any running one. Reports by the same events as the stage-display link.
 */
export function apiConnect(host: string): Promise<null>;

/** Ends the official API link, if one runs. */
export function apiDisconnect(): Promise<null>;

export function onSlide(handler: (slide: SlideEvent) => void): Promise<Unlisten>;
export function onStatus(handler: (status: StatusEvent) => void): Promise<Unlisten>;

/** A link that is live: the Stage App's stage display, or the official network API. */
export type LiveSource = "stage" | "api";
/** Which link `connectStage` uses; "auto" tries the official API first. */
export type StageSource = LiveSource | "auto";
export const SOURCES: readonly StageSource[];

export interface StageOptions {
  host: string;
  /** The Stage App password; the official API needs none. */
  password?: string;
  /**
   * "stage" (the default), "api", or "auto": the official API, and the Stage App when
   * ProPresenter answers 404 or refuses the connection. Auto keeps to the first source that
   * went live.
   */
  source?: StageSource;
  /** Connect again after "disconnected" or "error" (default true). */
  reconnect?: boolean;
  /** Told of every scheduled attempt and how long it waits. */
  onRetry?: (delayMs: number) => void;
  /** Told which source went live, each time a link does. */
  onSource?: (source: LiveSource) => void;
  /**
   * Told once when ProPresenter refuses the password: the same password would be
   * refused again, so the link is ended and nothing more is tried, whatever
   * `reconnect` says. `reason` is ProPresenter's text, for example "Invalid Password".
   * Network failures, a peer that closes the link and a peer that stops answering
   * ("ws error: …") are retried instead.
   */
  onGiveUp?: (reason: string) => void;
  /** First wait before connecting again (default 1000 ms); doubles each time. */
  firstDelayMs?: number;
  /** Longest wait (default 5000 ms). */
  maxDelayMs?: number;
}

export interface StageConnection {
  /** The source that went live, or null while none has. */
  readonly source: LiveSource | null;
  /** Stops reconnecting and ends the link; does nothing after a give-up. */
  stop(): Promise<void>;
}

/**
 * Connects to ProPresenter through `source` and keeps it connected with a capped
 * exponential back-off, until `stop()` or a refused password (`onGiveUp`). Rejects
 * with the error text when the shell refuses the first attempt.
 */
export function connectStage(options: StageOptions): Promise<StageConnection>;
