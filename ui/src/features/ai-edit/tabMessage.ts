// The AI tab's message line: the last thing an edit had to say, gone after 7 s.
import { create } from "zustand";

export const MESSAGE_MS = 7_000;

export const useAiMessage = create<{ text: string | null; id: number }>(() => ({ text: null, id: 0 }));

let timer: ReturnType<typeof setTimeout> | null = null;

export function sayInAiTab(text: string | null) {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const id = useAiMessage.getState().id + 1;
  useAiMessage.setState({ text, id });
  if (text !== null)
    timer = setTimeout(() => {
      if (useAiMessage.getState().id === id) useAiMessage.setState({ text: null });
      timer = null;
    }, MESSAGE_MS);
}
